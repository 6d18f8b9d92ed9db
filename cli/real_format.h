// Reals as the command line prints them: 18 significant digits, exact.
#pragma once

#include <string>

namespace orphy {

// |x| rounded to 18 significant digits (ties to even, from its exact binary
// value), trailing zeros dropped; fixed form while the decimal exponent E of
// 0.d1d2... x 10^E lies in -3..18, scientific ("1,5E20") otherwise. Zero of
// either sign is "0". Infinities and NaN, which no row should produce, print
// as INF, -INF and NAN.
std::string format_real(double x, char decimal_separator);

}  // namespace orphy
