// Wall-clock times as the recording files show them.
#pragma once

#include <string>

namespace orphy::app {

// ISO 8601 in local time with milliseconds and the offset from UTC:
// "2026-12-15T10:20:01.123+01:00". Appended to `text`.
void append_iso_time(std::string& text, double seconds_since_epoch);

}  // namespace orphy::app
