/*
 * Serves the engine's clock reads from the clock seam and builds a wait until a deadline from the
 * stop signal's single waits.
 */
#include "lib/recording/system_timing.h"

#include "clock/clock.h"

namespace orphy::recording {

double SystemTiming::monotonic_seconds() { return orphy::monotonic_seconds(); }

double SystemTiming::wall_seconds() { return orphy::wall_seconds(); }

bool SystemTiming::wait_until(double deadline) {
  // A single wait may end early, so flag and clock are read again; a stop wins over a deadline
  // that has already passed.
  for (;;) {
    if (stop_.raised()) return false;
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return true;
    stop_.wait(left);
  }
}

}  // namespace orphy::recording
