/*
 * Turns a double into text by rounding its exact decimal expansion and laying out the digits by
 * hand. Special values leave first, because the layout code reads a first digit; the sign goes on
 * last, in front of a finished magnitude.
 */
#include "cli/real_format.h"

#include <cmath>
#include <cstdlib>

#include "cli/exact_decimal.h"

namespace orphy {

namespace {

constexpr std::size_t significant_digits = 18;
constexpr int lowest_fixed_exponent = -3;
constexpr int highest_fixed_exponent = 18;

std::string fixed_form(const DecimalDigits& decimal, char decimal_separator) {
  const std::string& digits = decimal.digits;
  const int exponent = decimal.exponent;
  std::string text;
  // 0.03125 is held as digits 3125 with exponent -1, so one zero follows the separator.
  if (exponent <= 0) {
    text += '0';
    text += decimal_separator;
    text.append(static_cast<std::size_t>(-exponent), '0');
    text += digits;
    return text;
  }
  const auto whole = static_cast<std::size_t>(exponent);
  text = digits.substr(0, whole);
  // 1500 has digits 15 and exponent 4, so two zeros fill the whole part; 2.5 has exponent 1 and
  // splits after the 2.
  if (digits.size() <= whole) {
    text.append(whole - digits.size(), '0');
  } else {
    text += decimal_separator;
    text.append(digits, whole);
  }
  return text;
}

std::string scientific_form(const DecimalDigits& decimal, char decimal_separator) {
  std::string text(1, decimal.digits[0]);
  if (decimal.digits.size() > 1) {
    text += decimal_separator;
    text.append(decimal.digits, 1);
  }
  // One digit moves before the separator, so 0.15 x 10^21 is shown with exponent 20.
  const int shown_exponent = decimal.exponent - 1;
  text += 'E';
  if (shown_exponent < 0) text += '-';
  text += std::to_string(std::abs(shown_exponent));
  return text;
}

}  // namespace

std::string format_real(double x, char decimal_separator) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0.0) return "0";

  const DecimalDigits decimal = round_significant(exact_decimal(x), significant_digits);
  const bool fixed = decimal.exponent >= lowest_fixed_exponent && decimal.exponent <= highest_fixed_exponent;
  const std::string magnitude =
      fixed ? fixed_form(decimal, decimal_separator) : scientific_form(decimal, decimal_separator);
  return std::signbit(x) ? '-' + magnitude : magnitude;
}

}  // namespace orphy
