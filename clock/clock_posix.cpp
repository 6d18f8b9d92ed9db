/*
 * Implements the clock with POSIX calls: elapsed time comes from the monotonic clock, while the
 * time of day and the wall time come from the realtime one.
 */
#include <cerrno>
#include <ctime>

#include "clock/clock.h"

namespace orphy {
namespace {

double posix_monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void posix_sleep_seconds(double seconds) {
  // Written as a negation so that a NaN returns here too and never reaches the cast to time_t.
  if (!(seconds > 0)) return;
  timespec wanted{};
  wanted.tv_sec = static_cast<time_t>(seconds);
  wanted.tv_nsec = static_cast<long>((seconds - static_cast<double>(wanted.tv_sec)) * 1e9);
  // nanosleep rejects a nanosecond field of a full second, so a product that rounds up that far is
  // capped.
  if (wanted.tv_nsec >= 1000000000L) wanted.tv_nsec = 999999999L;
  // A signal ends nanosleep early with EINTR; the loop then sleeps only the time left.
  timespec left{};
  while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

double posix_seconds_of_day() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  // Cut, not rounded, so 23:59:59.9999 gives 86399.999.
  const long milliseconds = now.tv_nsec / 1000000L;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + milliseconds / 1000.0;
}

double posix_wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr Clock posix_clock{posix_monotonic_seconds, posix_sleep_seconds, posix_seconds_of_day, posix_wall_seconds};

}  // namespace

const Clock& platform_clock() { return posix_clock; }

}  // namespace orphy
