/*
 * Turns the number characters of a reply into a double: the digits gather as one integer in a long
 * double, and a single scaling by a power of ten then places the point.
 */
#include "device/reply_number.h"

#include <cmath>
#include <cstdint>

#include "device/extended_math.h"

namespace orphy {
namespace {

// Past this many fraction digits ten to their power leaves the extended range.
constexpr std::int64_t largest_exact_path_fraction = 4900;

}  // namespace

ReplyNumber read_reply_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches a lone sign as well as an empty text.
  if (text.empty()) return {ReplyNumber::Kind::not_a_number, 0.0};

  // For "-1.25" digits ends at 125 and fraction_digits at 2, so 125 / 10^2 gives 1.25 and the sign
  // goes on last.
  long double digits = 0.0L;
  std::int64_t fraction_digits = 0;
  bool seen_point = false;
  for (const char c : text) {
    if (c == '.') {
      if (seen_point) return {ReplyNumber::Kind::not_a_number, 0.0};
      seen_point = true;
    } else if (c >= '0' && c <= '9') {
      digits = digits * 10.0L + static_cast<long double>(c - '0');
      if (seen_point) ++fraction_digits;
    } else {
      return {ReplyNumber::Kind::not_a_number, 0.0};
    }
  }

  // Too many digits make the sum infinite, and too many fraction digits put the divisor out of
  // range; either way the text is read again by its leading digits.
  const DecimalResult scaled = std::isfinite(digits) && fraction_digits <= largest_exact_path_fraction
                                   ? scale_decimal(digits, -fraction_digits)
                                   : scale_leading_digits(text, '.', 0);
  if (scaled.overflow) return {ReplyNumber::Kind::overflow, 0.0};
  return {ReplyNumber::Kind::value, negative ? -scaled.value : scaled.value};
}

}  // namespace orphy
