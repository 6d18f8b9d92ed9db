// Durations as a user types them: "0.5" (seconds), "500ms", "90s", "10m",
// "2h", "1h30m".
#pragma once

#include <optional>
#include <string_view>

namespace orphy::app {

// Seconds, or nothing for a text that is not a duration (negative numbers,
// unknown units, empty). Zero is a duration; callers refuse it where it
// makes no sense.
std::optional<double> parse_duration(std::string_view text);

}  // namespace orphy::app
