// The one home for time: a monotonic clock for every wait, a sleep that gives
// the processor away, the local time of day and the wall clock. The serial
// backends and the exchange both take their time from here, so tests that
// install a fake clock make a one-second time-out cost no real second.
#pragma once

namespace orphy {

struct Clock {
  // Seconds on a clock that wall-clock changes never move.
  double (*monotonic_seconds)();
  // Sleeps at least `seconds` (no-op for zero or less).
  void (*sleep_seconds)(double seconds);
  // Seconds since local midnight, with milliseconds: 0 up to just under 86400.
  double (*seconds_of_day)();
  // Seconds since 1970-01-01 00:00 UTC on the realtime clock (it may step).
  double (*wall_seconds)();
};

const Clock& platform_clock();

// Tests install a fake; nullptr restores the platform clock.
void set_clock(const Clock* clock);
const Clock& active_clock();

inline double monotonic_seconds() { return active_clock().monotonic_seconds(); }
inline void sleep_seconds(double seconds) { active_clock().sleep_seconds(seconds); }
inline double seconds_of_day() { return active_clock().seconds_of_day(); }
inline double wall_seconds() { return active_clock().wall_seconds(); }

}  // namespace orphy
