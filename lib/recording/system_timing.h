// The engine's time in production: the clock seam of clock/clock.h and a
// wait that a stop ends.
#pragma once

#include "lib/recording/recording_engine.h"
#include "lib/recording/stop_signal.h"

namespace orphy::recording {

class SystemTiming final : public Timing {
 public:
  double monotonic_seconds() override;
  double wall_seconds() override;
  bool wait_until(double deadline) override;
  bool stop_requested() override { return stop_.raised(); }

  StopSignal& stop() { return stop_; }

 private:
  StopSignal stop_;
};

}  // namespace orphy::recording
