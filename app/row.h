// One row of a recording as the command's parts see it: the sinks as it is
// taken, the live view's readers as they copy it out of the store.
#pragma once

#include <span>

#include "orphy/orphy.h"

namespace orphy::app {

struct Row {
  unsigned long tick = 0;
  double elapsed_seconds = 0;    // tick * interval: the schedule's time
  double wall_seconds = 0;       // when the scan started
  double lateness_seconds = 0;
  std::span<const double> values;           // values[i] holds a number when statuses[i] == ORPHY_OK
  std::span<const orphy_status> statuses;
  unsigned long skipped_before = 0;         // ticks skipped since the previous row
  // What happened with the row ("trigger", an output set); valid during the
  // sink's call only, as the spans are.
  const char* note = nullptr;
};

}  // namespace orphy::app
