// Arithmetic that must run with the x87's 64-bit significand and round to a
// double once, identically on the native and the 32-bit Windows builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orphy {

// Ten to the power n (n >= 0) in extended precision; exact up to 10^27.
long double power_of_ten(unsigned n);

// A decimal number given as the integer its digits spell (in extended
// precision) and the power of ten to apply, rounded once to a double.
struct DecimalResult {
  double value;
  bool overflow;  // magnitude beyond the largest double
};
DecimalResult scale_decimal(long double digits, std::int64_t power);

// For a mantissa of digits (and at most one `point`) too long to be held as
// one integer in extended precision: its leading 19 significant digits and
// the power of ten they stand at, times ten to `power`. Gives the same double
// but for pathological ties.
DecimalResult scale_leading_digits(std::string_view mantissa, char point, std::int64_t power);

// Rounds to the nearest signed 64-bit integer, ties to even. Empty when the
// value is NaN or rounds outside the 64-bit range.
std::optional<std::int64_t> round_half_even(long double x);

// The low 32 bits of a 64-bit integer read as signed: 4294967297 gives 1.
inline std::int32_t low_32_bits(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Narrowing to single precision, to nearest, ties to even. Empty when the
// value is too large for a single (tiny values narrow quietly).
std::optional<float> narrow_to_single(double x);

}  // namespace orphy
