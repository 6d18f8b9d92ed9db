// Wall-clock times as the recording files show them.
#pragma once

#include <string>

namespace orphy::recording {

// ISO 8601 in local time with milliseconds and the offset from UTC:
// "2026-12-15T10:20:01.123+01:00", appended to `text`. False, and nothing
// appended, outside years 1970 .. 9999 (or when the system cannot tell).
bool append_iso_time(std::string& text, double seconds_since_epoch);

}  // namespace orphy::recording
