// What the page asks a recording to be, checked and turned into the
// engine's calls. The one place where the page's controls meet the
// recording engine: the channels with their names, units and calibrations,
// the trigger and the output actions travel as the engine's own setup
// (the JSON of setup files), read by the library alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orphy/orphy.h"

namespace orphy::lab {

struct RecordPlan {
  std::string port;
  std::shared_ptr<orphy_setup> setup;  // the channels, their calibrations, the trigger, the actions
  std::vector<orphy_channel> channels;
  double interval_seconds = 0;
  double duration_seconds = 0;    // HUGE_VAL: until stopped
  bool until_stopped = false;
  bool keep_volts = false;  // the volts beside each calibrated column
  bool has_trigger = false;
  std::size_t action_count = 0;
  // As the page asked it, for a page opened later: the setup as
  // describe_setup gives it, and the timing as typed.
  std::string described;
  std::string interval_text;
  std::string duration_text;

  // The options for orphy_record_start; valid while the plan lives.
  orphy_record_options options() const;
};

struct ParsedPlan {
  std::optional<RecordPlan> plan;
  std::string error;  // why it is refused, when plan is empty
};

// The body of a start request:
//   {"port":"/dev/ttyUSB0","interval":"0.5","duration":"10m"|"" (until stopped),
//    "setup":{"channels":[{"channel":"A0","name":"T","unit":"°C","points":[..]}],
//             "trigger":{..},"actions":[..]}}
// Refused, with the reason, before anything is sent to the box.
ParsedPlan parse_start_request(const std::string& body);

// The body of a request to time the shortest interval on the box: the
// start request without its interval, whose setup is checked as a start's
// before any scan is sent. The plan's interval_seconds is 0.
ParsedPlan parse_measure_request(const std::string& body);

// A setup file's text, read by the library, as the page shows it:
// {"channels":[{"channel":"A0","name":"T","unit":"°C","scale":..,"offset":..,
//               "points":[{"reading":..,"value":..},{..}]|null}],
//  "interval":..|null,"duration":..|null,"until_stopped":bool,"keep_volts":bool,
//  "trigger":{..}|null,"actions":[..]}
// (points: the file's own two points when it gives the line by them), or the
// library's reason.
struct ReadSetup {
  std::optional<std::string> json;
  std::string error;
};
ReadSetup describe_setup(const std::string& text);

// The shortest interval for these channel names ("A0,B2"), or the reason.
struct Shortest {
  std::optional<double> seconds;
  std::string error;
};
Shortest shortest_interval(const std::string& channel_list);

}  // namespace orphy::lab
