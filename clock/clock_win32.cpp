/*
 * Implements the clock with Windows calls: elapsed time comes from the performance counter, while
 * the time of day and the wall time follow the system time.
 */
#include <windows.h>

#include "clock/clock.h"

namespace orphy {
namespace {

double win32_monotonic_seconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void win32_sleep_seconds(double seconds) {
  // The negated test also stops a NaN before the cast to DWORD.
  if (!(seconds > 0)) return;
  // Sleep takes whole milliseconds; round up so a pause never ends early.
  const double milliseconds = seconds * 1000.0;
  DWORD whole = static_cast<DWORD>(milliseconds);
  // 0.0001 s is 0.1 ms, which the cast cuts to 0; this makes it 1, so a short pause does not
  // become Sleep(0).
  if (static_cast<double>(whole) < milliseconds) ++whole;
  Sleep(whole);
}

double win32_seconds_of_day() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return local.wHour * 3600.0 + local.wMinute * 60.0 + local.wSecond + local.wMilliseconds / 1000.0;
}

double win32_wall_seconds() {
  // FILETIME counts 100 ns steps since 1601-01-01 UTC.
  constexpr unsigned long long steps_1601_to_1970 = 116444736000000000ULL;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves are joined by a shift, since a FILETIME need not be aligned as a 64-bit
  // integer.
  const unsigned long long steps = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Made signed before the division, so a system time before 1970 gives a negative result and not
  // a huge one.
  return static_cast<double>(static_cast<long long>(steps - steps_1601_to_1970)) / 1e7;
}

constexpr Clock win32_clock{win32_monotonic_seconds, win32_sleep_seconds, win32_seconds_of_day, win32_wall_seconds};

}  // namespace

const Clock& platform_clock() { return win32_clock; }

}  // namespace orphy
