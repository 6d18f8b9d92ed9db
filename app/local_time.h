// The local calendar time of a moment and its offset from UTC, which the C
// library gives differently on each system. One of local_time_posix.cpp and
// local_time_win32.cpp is linked.
#pragma once

#include <ctime>

namespace orphy::app {

// Fills `local`; `offset_seconds` is local time minus UTC at that moment.
void local_time_of(time_t seconds, tm& local, long& offset_seconds);

}  // namespace orphy::app
