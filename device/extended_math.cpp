#include "device/extended_math.h"

#include <cmath>

namespace orphy {

long double power_of_ten(unsigned n) {
  // Square-and-multiply: each factor 10^(2^k) up to 10^16 is exact, and
  // products stay exact while the result is below 10^27.
  long double result = 1.0L;
  long double factor = 10.0L;
  while (n != 0) {
    if (n & 1u) result *= factor;
    n >>= 1;
    if (n != 0) factor *= factor;
  }
  return result;
}

DecimalResult scale_decimal(long double digits, std::int64_t power) {
  if (digits == 0.0L) return {0.0, false};
  const unsigned magnitude = power < 0 ? static_cast<unsigned>(-(power < -100000 ? -100000 : power))
                                       : static_cast<unsigned>(power > 100000 ? 100000 : power);
  const long double scale = power_of_ten(magnitude);
  const long double extended = power < 0 ? digits / scale : digits * scale;
  // One rounding to double; only what rounds past the largest double overflows.
  const double rounded = static_cast<double>(extended);
  return {rounded, std::isinf(rounded)};
}

DecimalResult scale_leading_digits(std::string_view mantissa, char point, std::int64_t power) {
  constexpr int kept_significant_digits = 19;  // below 2^64: exact in extended
  std::uint64_t leading = 0;
  int kept = 0;
  bool after_point = false;
  for (const char c : mantissa) {
    if (c == point) {
      after_point = true;
      continue;
    }
    if (kept < kept_significant_digits) {
      if (leading != 0 || c != '0') {
        leading = leading * 10 + static_cast<std::uint64_t>(c - '0');
        ++kept;
      }
      if (after_point) --power;
    } else if (!after_point) {
      ++power;
    }
  }
  return scale_decimal(static_cast<long double>(leading), power);
}

std::optional<std::int64_t> round_half_even(long double x) {
  if (std::isnan(x)) return std::nullopt;
  // The default rounding mode is to nearest, ties to even.
  const long double rounded = std::nearbyint(x);
  constexpr long double two_to_63 = 9223372036854775808.0L;
  if (rounded >= two_to_63 || rounded < -two_to_63) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

std::optional<float> narrow_to_single(double x) {
  if (std::isnan(x)) return static_cast<float>(x);
  const float narrowed = static_cast<float>(x);
  if (std::isinf(narrowed) && !std::isinf(x)) return std::nullopt;
  return narrowed;
}

}  // namespace orphy
