// The machine's local time of a moment, one file per platform.
#pragma once

#include <cstdint>

namespace orphy::recording {

struct LocalTime {
  int year = 0;
  int month = 0;   // 1 .. 12
  int day = 0;     // 1 .. 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  long offset_seconds = 0;  // local time minus UTC at that moment
};

// False when the system cannot tell (the moment is outside its range).
bool local_time(std::int64_t seconds_since_epoch, LocalTime& local);

}  // namespace orphy::recording
