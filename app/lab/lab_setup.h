// What the page asks a recording to be, checked and turned into the
// engine's options. The one place where the page's controls meet the
// recording engine: channel names, units and calibrations, the trigger and
// the output actions pass here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/column.h"
#include "orphy/orphy.h"

namespace orphy::lab {

struct RecordPlan {
  std::string port;
  std::vector<orphy_channel> channels;
  std::vector<app::Column> columns;
  double interval_seconds = 0;
  unsigned long samples = 0;      // 0: duration_seconds
  double duration_seconds = 0;    // HUGE_VAL: until stopped
  bool until_stopped = false;

  // The options for orphy_record_start; valid while the plan lives.
  orphy_record_options options() const;
};

struct ParsedPlan {
  std::optional<RecordPlan> plan;
  std::string error;  // why it is refused, when plan is empty
};

// The body of a start request:
//   {"port":"/dev/ttyUSB0","channels":[{"channel":"A0"},{"channel":"B2"}],
//    "interval":"0.5","duration":"10m"|"" (until stopped),
//    "calibrations":[],"trigger":null,"actions":[]}
// Refused, with the reason, before anything is sent to the box.
ParsedPlan parse_start_request(const std::string& body);

// The shortest interval for these channel names ("A0,B2"), or the reason.
struct Shortest {
  std::optional<double> seconds;
  std::string error;
};
Shortest shortest_interval(const std::string& channel_list);

// What of the engine the page may offer:
// {"calibrations":false,"trigger":false,"actions":false,"setup":false}
std::string engine_features_json();

// Said when the page asks for what the engine does not do yet.
inline constexpr const char* engine_pending =
    "calibrated channels, a trigger and output actions need the recording engine's support, "
    "which this program does not have yet";

}  // namespace orphy::lab
