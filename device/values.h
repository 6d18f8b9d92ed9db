// In-band values shared by every operation and by the callers of the driver.
#pragma once

#include <cstdint>

namespace orphy {

inline constexpr std::int32_t REFUSED = -777;
// read_reply_value: -700 minus the characters collected when no CR came.
inline constexpr std::int32_t NO_TERMINATOR_BASE = -700;
// read_reply_value: the reply held no valid number.
inline constexpr std::int32_t BAD_NUMBER = -771;

}  // namespace orphy
