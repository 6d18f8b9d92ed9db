// The exact decimal expansion of a double, so that printing rounds from the
// true binary value the same way on every build and C library.
#pragma once

#include <string>

namespace orphy {

struct DecimalDigits {
  std::string digits;  // significant digits, no leading zero; empty for zero
  int exponent;        // |x| = 0.d1d2d3... x 10^exponent
};

// Every digit of a finite |x| (up to 767 of them for the smallest subnormal).
DecimalDigits exact_decimal(double x);

// Rounds to at most `count` significant digits, ties to even, and drops the
// trailing zeros. A carry into a new leading digit raises the exponent.
DecimalDigits round_significant(DecimalDigits decimal, std::size_t count);

}  // namespace orphy
