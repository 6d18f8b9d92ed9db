// Everything the lab program holds: the boxes it has opened, the
// recordings of this session, one running recording per box at most.
// Every page sees the same session; the server's threads call it at once.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/lab/lab_recording.h"
#include "app/lab/lab_setup.h"

namespace orphy::lab {

// An answer for the page: an HTTP status and its JSON body.
struct Outcome {
  int status = 200;
  std::string body;  // {"error":"why"} when status is not 200
};

Outcome refusal(int status, const std::string& why);

class LabSession {
 public:
  LabSession() = default;
  ~LabSession();  // stops every recording, then closes the boxes
  LabSession(const LabSession&) = delete;
  LabSession& operator=(const LabSession&) = delete;

  Outcome start(const RecordPlan& plan);
  Outcome stop(int recording_id);
  Outcome set_output_volts(const std::string& port, double volts);
  Outcome set_output_level(const std::string& port, int level);
  Outcome set_binary_output(const std::string& port, int output, bool on);
  // The present volts of an analog input, for a calibration's reference point.
  Outcome measure(const std::string& port, int input);
  // The shortest interval the box keeps for the plan's channels, timed on
  // it as `orphy record --every min` does, once the plan's setup is found
  // to be one a run would take: {"seconds":..,"slowest":..,"room_for_actions":..},
  // the last true when the plan's output actions need more than the scans.
  Outcome measure_interval(const RecordPlan& plan);
  // Probes the likely ports: only when the page's user asks.
  Outcome find_box();
  // Lists the ports; nothing is opened.
  Outcome ports() const;

  // {"recordings":[...],"boxes":[...]}
  std::string state_json() const;
  std::shared_ptr<LabRecording> recording(int id) const;
  // The recording started last, which the live chart follows; null before the first.
  std::shared_ptr<LabRecording> latest() const;
  void stop_all();

 private:
  // The box on `port`, opened on first use and kept: the driver remembers
  // its outputs. Null after `why` is set. Called with box_mutex_ held.
  orphy_box* box_for(const std::string& port, std::string& why);
  // The recording that runs on `port`, or null. Called with state_mutex_ held.
  std::shared_ptr<LabRecording> running_on(const std::string& port) const;
  // Refusal while a recording runs on the box; nullopt when the box is free.
  std::optional<Outcome> busy(const std::string& port) const;

  // Taken around every exchange with a box and every start, so that a
  // manual setting never slips in as a recording begins.
  std::mutex box_mutex_;
  std::map<std::string, orphy_box*> boxes_;
  // The recordings list: pages read it often and never wait for a box.
  mutable std::mutex state_mutex_;
  std::vector<std::shared_ptr<LabRecording>> recordings_;
  int next_id_ = 1;
};

}  // namespace orphy::lab
