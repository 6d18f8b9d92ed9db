/*
 * Checks how a typed text becomes a double, or is refused as not a number or as an overflow. Each
 * row gives read_number a text and the decimal separator in force, and one test body serves four
 * groups: the accepted and refused forms, the limits of double, the limit on exponent digits, and
 * arguments of exactly 4096 characters. Tiny values are not errors: they round to a subnormal or
 * to zero.
 */
#include "cli/number_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orphy {
namespace {

// Fills the value field of refused rows, where no value is compared. NaN equals nothing, so a row
// that used it with NumberStatus::number by mistake would fail.
constexpr double not_read = std::numeric_limits<double>::quiet_NaN();

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its group. The group prefix keeps equal names apart: leading_zeros
// appears in two of them.
struct NumberCase {
  const char* name;
  std::string text;
  char separator;
  NumberStatus status;
  double value;  // for NumberStatus::number
};

// Shows the text in quotes, so that leading and trailing blanks are visible in a failure.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << "\" with '" << c.separator << "'"; }

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, ReadsTheTextAsTyped) {
  const NumberCase& c = GetParam();
  const NumberReading reading = read_number(c.text, c.separator);
  // Stops the row on a wrong status, since the value would then mean nothing.
  ASSERT_EQ(reading.status, c.status);
  if (c.status == NumberStatus::number) {
    EXPECT_EQ(reading.value, c.value);
    // The sign of a zero is left open: "-0" is listed with 0.0, which compares equal to both
    // zeros.
    if (c.value != 0.0) {
      EXPECT_EQ(std::signbit(reading.value), std::signbit(c.value));
    }
  }
}

constexpr auto number = NumberStatus::number;
constexpr auto no_number = NumberStatus::not_a_number;
constexpr auto overflow = NumberStatus::overflow;

// A mantissa needs a digit or the separator: "," reads as 0 and "5," as 5, while "-", "E5" and
// "-E5" are refused. An exponent mark may stand without digits, so "7E-" is 7, and "1,5e+2" is 1,5
// times 100. Blanks around the number are skipped but tabs are not. Only the given separator
// counts, so "2.5" fails under a comma. Hexadecimal and INF, which strtod would take, are refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadNumber,
    ::testing::Values(
        NumberCase{"comma_half", "2,5", ',', number, 2.5},
        NumberCase{"comma_three_and_a_half", "3,5", ',', number, 3.5},
        NumberCase{"point_half", "2.5", '.', number, 2.5},
        NumberCase{"point_under_comma_locale", "2.5", ',', no_number, not_read},
        NumberCase{"comma_under_point_locale", "2,5", '.', no_number, not_read},
        NumberCase{"integer", "-777", ',', number, -777.0},
        NumberCase{"plus_sign", "+7", ',', number, 7.0},
        NumberCase{"small_e", "1e3", ',', number, 1000.0},
        NumberCase{"bare_exponent_mark", "7E", ',', number, 7.0},
        NumberCase{"bare_signed_exponent", "7E-", ',', number, 7.0},
        NumberCase{"signed_exponent", "25E-1", '.', number, 2.5},
        NumberCase{"exponent_after_fraction", "1,5e+2", ',', number, 150.0},
        NumberCase{"separator_alone", ",", ',', number, 0.0},
        NumberCase{"separator_then_digits", ",5", ',', number, 0.5},
        NumberCase{"digits_then_separator", "5,", ',', number, 5.0},
        NumberCase{"negative_zero", "-0", ',', number, 0.0},
        NumberCase{"negative_fraction", "-,25", ',', number, -0.25},
        NumberCase{"tenth", "0,1", ',', number, 0.1},
        NumberCase{"leading_zeros", "007", ',', number, 7.0},
        NumberCase{"blanks_around", "   7  ", ',', number, 7.0},
        NumberCase{"blanks_around_decimal", " 1,25 ", ',', number, 1.25},
        NumberCase{"exponent_mark_alone", "E5", ',', no_number, not_read},
        NumberCase{"minus_alone", "-", ',', no_number, not_read},
        NumberCase{"plus_then_separator_missing", "+", ',', no_number, not_read},
        NumberCase{"empty", "", ',', no_number, not_read},
        NumberCase{"blanks_only", "   ", ',', no_number, not_read},
        NumberCase{"trailing_letter", "7 a", ',', no_number, not_read},
        NumberCase{"blank_inside", "1 2", ',', no_number, not_read},
        NumberCase{"two_signs", "+-5", ',', no_number, not_read},
        NumberCase{"minus_plus", "-+5", ',', no_number, not_read},
        NumberCase{"two_separators", "1,2,3", ',', no_number, not_read},
        NumberCase{"leading_tab", "\t7", ',', no_number, not_read},
        NumberCase{"trailing_tab", "7\t", ',', no_number, not_read},
        NumberCase{"hexadecimal", "0x10", ',', no_number, not_read},
        NumberCase{"word", "abc", ',', no_number, not_read},
        NumberCase{"infinity_word", "INF", ',', no_number, not_read},
        NumberCase{"exponent_without_mantissa", "-E5", ',', no_number, not_read},
        NumberCase{"two_exponents", "1E2E3", ',', no_number, not_read}),
    [](const auto& info) { return std::string(info.param.name); });

// These rows sit on either side of a rounding boundary. The smallest subnormal is about 4,94E-324
// and half of it about 2,47E-324, so 3E-324 rounds up to it and 2E-324 down to zero. At the top,
// 1,7976931348623159E308 lies past the midpoint above the largest double and overflows. Overflow
// depends on the value, not on the exponent alone: 310 nines overflow with no exponent, while
// 0E4999 is simply zero.
INSTANTIATE_TEST_SUITE_P(
    Range, ReadNumber,
    ::testing::Values(
        NumberCase{"beyond_double", "1E400", ',', overflow, not_read},
        NumberCase{"beyond_double_negative", "-1E400", ',', overflow, not_read},
        NumberCase{"largest_double", "1,7976931348623157E308", ',', number, std::numeric_limits<double>::max()},
        NumberCase{"rounds_past_largest_double", "1,7976931348623159E308", ',', overflow, not_read},
        NumberCase{"many_digits_beyond_double", std::string(310, '9'), ',', overflow, not_read},
        NumberCase{"smallest_subnormal", "4,9406564584124654E-324", ',', number,
                   std::numeric_limits<double>::denorm_min()},
        NumberCase{"rounds_up_to_smallest_subnormal", "3E-324", ',', number,
                   std::numeric_limits<double>::denorm_min()},
        NumberCase{"rounds_down_to_zero", "2E-324", ',', number, 0.0},
        NumberCase{"far_below_double_is_zero", "1E-400", ',', number, 0.0},
        NumberCase{"zero_with_huge_exponent", "0E4999", ',', number, 0.0},
        NumberCase{"smallest_normal", "2,2250738585072014E-308", ',', number,
                   std::numeric_limits<double>::min()}),
    [](const auto& info) { return std::string(info.param.name); });

// Exponent digits are taken while the exponent read so far is below 500, so
// every four-digit exponent below 5000 reads and a longer one does not.
INSTANTIATE_TEST_SUITE_P(
    ExponentLimit, ReadNumber,
    ::testing::Values(
        NumberCase{"three_digits", "1E308", ',', number, 1e308},
        NumberCase{"four_digits_below_5000", "1E4999", ',', overflow, not_read},
        NumberCase{"four_digits_negative", "1E-4999", ',', number, 0.0},
        NumberCase{"four_digits_at_5000", "1E5000", ',', no_number, not_read},
        NumberCase{"five_digits", "1E10000", ',', no_number, not_read},
        NumberCase{"leading_zeros_do_not_count", "1E000000000002", ',', number, 100.0},
        NumberCase{"four_digits_with_fraction", "0,0001E0499", ',', overflow, not_read},
        NumberCase{"negative_exponent_over_limit", "1E-50000", ',', no_number, not_read}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line carries arguments of up to 4096 characters.
INSTANTIATE_TEST_SUITE_P(
    LongArguments, ReadNumber,
    ::testing::Values(
        NumberCase{"leading_zeros", std::string(4095, '0') + "7", ',', number, 7.0},
        NumberCase{"leading_blanks", std::string(4094, ' ') + "12", ',', number, 12.0},
        NumberCase{"trailing_blanks", std::string("7").append(4095, ' '), ',', number, 7.0},
        NumberCase{"long_fraction", std::string("0,").append(4092, '0').append("25"), ',', number, 0.0},
        NumberCase{"zeros_around_separator", std::string(2047, '0') + "," + std::string(2047, '0') + "5", ',', number,
                   0.0},
        NumberCase{"half_after_zeros", std::string(4094, '0') + ",5", ',', number, 0.5},
        NumberCase{"all_nines", std::string(4096, '9'), ',', overflow, not_read},
        NumberCase{"bad_last_character", std::string(4095, '1') + "x", ',', no_number, not_read}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orphy
