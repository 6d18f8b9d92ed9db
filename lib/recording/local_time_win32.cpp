/*
 * Turns Unix seconds into 100 ns FILETIME ticks, lets kernel32 apply the zone, and gets the offset
 * by turning the local parts back into ticks.
 */
#include <windows.h>

#include "lib/recording/local_time.h"

namespace orphy::recording {
namespace {

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t unix_epoch_ticks = 116444736000000000LL;
constexpr std::int64_t ticks_per_second = 10000000LL;

std::int64_t ticks_of(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

// kernel32 rather than the C runtime: msvcrt's localtime reads TZ, not the
// zone Windows is set to.
bool local_time(std::int64_t seconds_since_epoch, LocalTime& local) {
  if (seconds_since_epoch < 0) return false;
  const std::int64_t ticks = unix_epoch_ticks + seconds_since_epoch * ticks_per_second;
  const FILETIME utc_file{static_cast<DWORD>(ticks & 0xffffffff), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME parts{};
  FILETIME local_file{};
  // A null zone means the one currently active. The last call reads the local parts as if they
  // were UTC, which is what makes the subtraction below give the offset.
  if (!FileTimeToSystemTime(&utc_file, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &parts) ||
      !SystemTimeToFileTime(&parts, &local_file))
    return false;
  local.year = parts.wYear;
  local.month = parts.wMonth;
  local.day = parts.wDay;
  local.hour = parts.wHour;
  local.minute = parts.wMinute;
  local.second = parts.wSecond;
  // Two hours east of UTC the local ticks are 72000000000 larger, which gives 7200.
  local.offset_seconds = static_cast<long>((ticks_of(local_file) - ticks) / ticks_per_second);
  return true;
}

}  // namespace orphy::recording
