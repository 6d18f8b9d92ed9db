/*
 * Rounds first and cuts to 32 bits after, so the range check sees the whole value.
 */
#include "cli/integer_input.h"

#include "device/extended_math.h"

namespace orphy {

std::optional<std::int32_t> integer_input(double number) {
  const std::optional<std::int64_t> rounded = round_half_even(number);
  if (!rounded) return std::nullopt;
  return low_32_bits(*rounded);
}

}  // namespace orphy
