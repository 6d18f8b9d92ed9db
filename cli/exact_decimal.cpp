/*
 * Expands a double into its exact decimal digits and rounds such digits to a wanted length.
 * exact_decimal splits the bits into significand and power of two, then multiplies that out in a
 * big decimal integer, so no floating-point step can round. round_significant works on the digit
 * text alone and expects digits without a leading zero.
 */
#include "cli/exact_decimal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orphy {

namespace {

// An unsigned integer in base 10^9 limbs, least significant first: the
// multiplications below then leave its decimal digits ready to read.
class DecimalInteger {
 public:
  explicit DecimalInteger(std::uint64_t value) {
    // The loop runs at least once, so zero still gets one limb and to_digits can read the last
    // one.
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % limb_base));
      value /= limb_base;
    } while (value != 0);
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % limb_base);
      carry = product / limb_base;
    }
    // The carry stays below factor, which may exceed one limb's base, so up to two limbs can be
    // added.
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % limb_base));
      carry /= limb_base;
    }
  }

  // Repeated multiplication by base^n in the largest steps a limb allows.
  void multiply_by_power(std::uint32_t base, std::uint32_t step_factor, unsigned step_exponent, unsigned n) {
    for (; n >= step_exponent; n -= step_exponent) multiply(step_factor);
    std::uint32_t rest = 1;
    // The rest is a smaller power than step_factor, so it fits in 32 bits.
    for (; n > 0; --n) rest *= base;
    if (rest != 1) multiply(rest);
  }

  std::string to_digits() const {
    std::string text = std::to_string(limbs_.back());
    for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
      const std::string part = std::to_string(*limb);
      // Limbs below the top one need all nine digits: limbs 1 and 5 make "1000000005", not "15".
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t limb_base = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

}  // namespace

DecimalDigits exact_decimal(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::fabs(x));
  const auto biased_exponent = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exponent == 0 && fraction == 0) return {"", 0};

  // |x| = significand x 2^binary_exponent, both exact.
  const std::uint64_t significand = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  // 1075 is the bias 1023 plus the 52 fraction bits. Subnormals have no implied leading bit and
  // share the exponent of biased value 1.
  const int binary_exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;

  DecimalInteger value(significand);
  int fraction_digits = 0;
  if (binary_exponent >= 0) {
    value.multiply_by_power(2, 1u << 29, 29, static_cast<unsigned>(binary_exponent));
  } else {
    // m / 2^k = m x 5^k / 10^k
    value.multiply_by_power(5, 1220703125u, 13, static_cast<unsigned>(-binary_exponent));
    fraction_digits = -binary_exponent;
  }
  std::string digits = value.to_digits();
  // Taken before the trailing zeros go, since they count towards the magnitude. 0.75 gives 53
  // digits with 53 after the point, hence "75" and exponent 0.
  const int exponent = static_cast<int>(digits.size()) - fraction_digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  return {std::move(digits), exponent};
}

DecimalDigits round_significant(DecimalDigits decimal, std::size_t count) {
  std::string& digits = decimal.digits;
  if (digits.size() > count) {
    const char first_dropped = digits[count];
    bool round_up = first_dropped > '5';
    // At two digits, 125 is a tie and stays 12, 135 becomes 14, and 1251 lies beyond half and
    // becomes 13.
    if (first_dropped == '5') {
      const bool beyond_half = digits.find_first_not_of('0', count + 1) != std::string::npos;
      const bool last_kept_odd = count > 0 && (digits[count - 1] - '0') % 2 == 1;
      round_up = beyond_half || last_kept_odd;
    }
    digits.resize(count);
    if (round_up) {
      auto at = digits.rbegin();
      for (; at != digits.rend() && *at == '9'; ++at) *at = '0';
      if (at != digits.rend()) {
        ++*at;
      } else {
        // Every kept digit was a 9: 9996 at three digits goes from "999" to "000", then "100" with
        // the exponent one higher.
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++decimal.exponent;
      }
    }
  }
  const std::size_t last = digits.find_last_not_of('0');
  digits.erase(last == std::string::npos ? 0 : last + 1);
  return decimal;
}

}  // namespace orphy
