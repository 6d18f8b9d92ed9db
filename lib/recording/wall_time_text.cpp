/*
 * Appends a time as local ISO 8601 text. The range is checked on the UTC seconds and again on the
 * local year, which an offset can carry from 9999 into 10000. The text is formatted in a buffer
 * first, so a failure leaves the caller's string as it was.
 */
#include "lib/recording/wall_time_text.h"

#include <cmath>
#include <cstdio>

#include "lib/recording/local_time.h"

namespace orphy::recording {

// 10000-01-01T00:00:00Z: beyond it the year would take a fifth digit.
constexpr double year_10000 = 253402300800.0;

bool append_iso_time(std::string& text, double seconds_since_epoch) {
  // The negated form also turns NaN away, before it reaches the integer casts.
  if (!(seconds_since_epoch >= 0 && seconds_since_epoch < year_10000)) return false;
  // Milliseconds rounded down, so that a time never shows the next second early.
  const double whole = std::floor(seconds_since_epoch);
  long milliseconds = static_cast<long>((seconds_since_epoch - whole) * 1000.0);
  if (milliseconds > 999) milliseconds = 999;
  LocalTime local;
  if (!local_time(static_cast<std::int64_t>(whole), local) || local.year > 9999) return false;
  const long offset_minutes = local.offset_seconds / 60;
  // The sign is printed apart from the digits: -5400 s is -90 minutes, magnitude 90, shown as
  // -01:30.
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld%c%02ld:%02ld",
                                   local.year, local.month, local.day, local.hour, local.minute, local.second,
                                   milliseconds, offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  if (length <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(length));
  return true;
}

}  // namespace orphy::recording
