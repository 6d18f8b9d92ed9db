/*
 * Formats a time in seconds since the epoch as local ISO 8601 text, splitting off the milliseconds
 * before the local calendar fields are looked up.
 */
#include "app/wall_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/local_time.h"

namespace orphy::app {

void append_iso_time(std::string& text, double seconds_since_epoch) {
  // Milliseconds rounded down, so that a time never shows the next second early.
  const double whole = std::floor(seconds_since_epoch);
  // Because floor rounds towards minus infinity, the fraction is not negative even before 1970:
  // -0.25 splits into -1 and 750 ms.
  long milliseconds = static_cast<long>((seconds_since_epoch - whole) * 1000.0);
  // For a tiny negative time the subtraction can round to exactly 1.0, giving 1000 and a fourth
  // digit.
  if (milliseconds > 999) milliseconds = 999;
  const auto seconds = static_cast<time_t>(whole);
  tm local{};
  long offset_seconds = 0;
  local_time_of(seconds, local, offset_seconds);
  const long offset_minutes = offset_seconds / 60;
  // The sign is printed separately, since -30 / 60 is 0 and would lose it: -30 minutes must read
  // -00:30.
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld",
                                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                   local.tm_min, local.tm_sec, milliseconds, offset_minutes < 0 ? '-' : '+',
                                   magnitude / 60, magnitude % 60);
  if (length > 0) text.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace orphy::app
