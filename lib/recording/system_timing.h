// The engine's time in production: the clock seam of clock/clock.h and a
// wait that a stop ends.
#pragma once

#include <memory>

#include "lib/recording/recording_engine.h"
#include "lib/recording/stop_signal.h"

namespace orphy::recording {

class SystemTiming final : public Timing {
 public:
  // A stop of its own, or one that outlives it (a recording handle's slot).
  SystemTiming() : owned_(std::make_unique<StopSignal>()), stop_(*owned_) {}
  explicit SystemTiming(StopSignal& stop) : stop_(stop) {}

  double monotonic_seconds() override;
  double wall_seconds() override;
  bool wait_until(double deadline) override;
  bool stop_requested() override { return stop_.raised(); }

  StopSignal& stop() { return stop_; }

 private:
  std::unique_ptr<StopSignal> owned_;
  StopSignal& stop_;
};

}  // namespace orphy::recording
