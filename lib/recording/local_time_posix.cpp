/*
 * Breaks a moment into the system's own zone through localtime_r and shifts its counts to calendar
 * numbers; a failure leaves the caller's struct untouched.
 */
#include <ctime>

#include "lib/recording/local_time.h"

namespace orphy::recording {

bool local_time(std::int64_t seconds_since_epoch, LocalTime& local) {
  const auto seconds = static_cast<time_t>(seconds_since_epoch);
  tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  // tm counts years from 1900: 124 is 2024.
  local.year = parts.tm_year + 1900;
  local.month = parts.tm_mon + 1;
  local.day = parts.tm_mday;
  local.hour = parts.tm_hour;
  local.minute = parts.tm_min;
  local.second = parts.tm_sec;
  local.offset_seconds = parts.tm_gmtoff;
  return true;
}

}  // namespace orphy::recording
