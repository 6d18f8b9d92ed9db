// The options of `orphy record` that set up its run: --setup FILE,
// --calibrate, --trigger, --at and --keep-volts. Their texts are read before
// the port is opened; the library checks them against the recording.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/column.h"
#include "orphy/orphy.h"

namespace orphy::app {

struct RunSetupRequest {
  std::string setup_file;                 // "" for none
  std::vector<std::string> calibrations;  // "A0=T:°C:0.52=0,1.52=100"
  std::string trigger;                    // "A0:rising:2.5:before=10:timeout=30s"
  std::vector<std::string> actions;       // "2s:output=3.0", "5s:B3=on"
  bool keep_volts = false;
};

struct SetupFree {
  void operator()(orphy_setup* setup) const { orphy_setup_free(setup); }
};

struct NamedCalibration {
  orphy_channel channel{};
  std::string name;
  std::string unit;
  bool has_unit = false;
  double scale = 1;
  double offset = 0;
};

// The run's setup, read and checked as far as it can be without the box.
struct RunSetup {
  std::unique_ptr<orphy_setup, SetupFree> file;
  std::vector<NamedCalibration> calibrations;  // from --calibrate, after the file's
  std::optional<orphy_trigger> trigger;         // channel_index among the recorded channels
  std::string trigger_text;                     // for the summary: "A0 rising through 2.5"
  std::vector<orphy_action> actions;            // the file's, then --at's
  bool keep_volts = false;
};

// Reads the setup file (channels and schedule come from it when the command
// line gives none). False after saying why.
bool read_setup_file(const RunSetupRequest& request, RunSetup& setup);

// The recorded channels from the setup file, when --channels gave none.
bool channels_from_setup(const RunSetup& setup, std::vector<orphy_channel>& channels);

// The schedule the file gives: interval (0: none), samples, duration.
void schedule_from_setup(const RunSetup& setup, double& interval, unsigned long& samples, double& duration);

// --calibrate, --trigger and --at against the channels to record. False after saying why.
bool read_run_options(const RunSetupRequest& request, const std::vector<orphy_channel>& channels, RunSetup& setup);

// Gives the recording everything; false after saying what was refused.
bool apply_run_setup(orphy_recording* recording, const std::vector<orphy_channel>& channels, const RunSetup& setup);

// The file's columns once calibrated, each followed by its volts with
// --keep-volts; `sources` says where each column's value comes from.
struct ColumnSource {
  std::size_t channel;
  bool reading;  // the reading before calibration
};
void calibrated_columns(orphy_recording* recording, const std::vector<orphy_channel>& channels, bool keep_volts,
                        std::vector<Column>& columns, std::vector<ColumnSource>& sources);

// Timing the shortest interval on the box (--every min, the lab's
// measurement) sends scans, so a run's setup is checked before it on a
// recording that is never run: a recording sends nothing before its first
// row. Its interval leaves time for any action beside a scan and its run
// has no end an action could be beyond, unless every run of `samples` has
// (one sample): what it refuses, the run refuses whatever the interval.
struct RecordingFree {
  void operator()(orphy_recording* recording) const { orphy_record_free(recording); }
};
using TrialRecording = std::unique_ptr<orphy_recording, RecordingFree>;
TrialRecording trial_recording(orphy_box* box, const std::vector<orphy_channel>& channels, unsigned long samples,
                               orphy_status& status);

// The first action at or after the end of a run of `duration_seconds`
// (beyond it whatever the interval), with the reason; nullopt when there
// is none or the run has no duration (samples, until stopped).
struct LateAction {
  std::size_t index;
  std::string reason;
};
std::optional<LateAction> action_beyond_every_run(const std::vector<orphy_action>& actions, double duration_seconds);

// What the summary adds: the trigger, and the actions performed.
std::vector<std::string> run_setup_summary(orphy_recording* recording, const RunSetup& setup);

}  // namespace orphy::app
