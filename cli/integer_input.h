// A number of the command line turned into a channel, level or bit value.
#pragma once

#include <cstdint>
#include <optional>

namespace orphy {

// Rounded half-even to a signed 64-bit integer, then its low 32 bits: 2.5
// gives 2, 4294967296 gives 0. Empty when the rounding falls outside the
// 64-bit range (the invalid-operation report).
std::optional<std::int32_t> integer_input(double number);

}  // namespace orphy
