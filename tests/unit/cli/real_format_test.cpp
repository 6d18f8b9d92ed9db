/*
 * Checks the text form of doubles: at most eighteen significant digits, rounded half to even, with
 * the separator the caller asks for. Tables pair doubles with their finished text, and two smaller
 * sets check the steps beneath it, the rounding of a digit string and the exact decimal expansion
 * of a binary value. The last tests go the other way: they print a double, read the text back with
 * read_number and compare the bits, on chosen extremes, random patterns and subnormals.
 */
#include "cli/real_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "cli/exact_decimal.h"
#include "cli/number_reading.h"

namespace orphy {
namespace {

// Written with the comma; the same case runs again with the point.
struct FormatCase {
  // Becomes part of the test's name, so it must be unique within its table and hold just letters,
  // digits and underscores.
  const char* name;
  double value;
  std::string comma_text;
};

// GoogleTest finds this function by argument lookup when it describes a failing case; without it
// the parameter would show as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatReal : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatReal, PrintsEighteenSignificantDigits) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(format_real(c.value, ','), c.comma_text);
  std::string point_text = c.comma_text;
  for (char& ch : point_text) {
    if (ch == ',') ch = '.';
  }
  EXPECT_EQ(format_real(c.value, '.'), point_text);
}

// 128 x 5 / 255 as ead gives it.
const double reading_128_in_volts = 0x1.4141414141414p+1;

// Trailing zeros are dropped, so 2.5 stays short, while 0.1 shows its binary error in the
// eighteenth digit. 0.0001 and 1e17 still print in fixed form; 1e-6 and 1e18 take an exponent.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatReal,
    ::testing::Values(
        FormatCase{"zero", 0.0, "0"},
        FormatCase{"refused", -777.0, "-777"},
        FormatCase{"two_and_a_half", 2.5, "2,5"},
        FormatCase{"reading_128_channel_0", reading_128_in_volts, "2,50980392156862742"},
        FormatCase{"same_value_as_single", static_cast<double>(static_cast<float>(reading_128_in_volts)),
                   "2,50980401039123535"},
        FormatCase{"tenth", 0.1, "0,100000000000000006"},
        FormatCase{"ten_thousandth", 0.0001, "0,000100000000000000005"},
        FormatCase{"millionth", 1e-6, "9,99999999999999955E-7"},
        FormatCase{"ten_to_17", 1e17, "100000000000000000"},
        FormatCase{"ten_to_18", 1e18, "1E18"},
        FormatCase{"negative_large", -1.5e20, "-1,5E20"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both ties are exact binary values of nineteen digits ending in 5: 100000000000.9765625 keeps its
// even 2, and 100000000002.9296875 turns its odd 7 into 8. Two to the 60th has nineteen digits
// too, but the last is 6, so it rounds up without a tie. Negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Edges, FormatReal,
    ::testing::Values(
        FormatCase{"negative_zero", -0.0, "0"},
        FormatCase{"one", 1.0, "1"},
        FormatCase{"thousandth_fixed", 0.001, "0,00100000000000000002"},
        FormatCase{"below_fixed_range", 1e-5, "1,00000000000000008E-5"},
        FormatCase{"largest_fixed", 123456789012345678.0, "123456789012345680"},
        FormatCase{"first_scientific", 1.5e18, "1,5E18"},
        FormatCase{"tie_kept_even", 100000000000.9765625, "100000000000,976562"},
        FormatCase{"tie_rounded_to_even", 100000000002.9296875, "100000000002,929688"},
        FormatCase{"above_tie", 1152921504606846976.0, "1,15292150460684698E18"},
        FormatCase{"largest_double", std::numeric_limits<double>::max(), "1,79769313486231571E308"},
        FormatCase{"smallest_normal", std::numeric_limits<double>::min(), "2,22507385850720138E-308"},
        FormatCase{"smallest_subnormal", std::numeric_limits<double>::denorm_min(), "4,94065645841246544E-324"},
        FormatCase{"negative_fraction", -0.5, "-0,5"},
        FormatCase{"silent_box_channel_0", -0x1.b737373737373p+3, "-13,7254901960784306"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatRealSpecial, NonFiniteValuesPrintAsWords) {
  EXPECT_EQ(format_real(std::numeric_limits<double>::infinity(), ','), "INF");
  EXPECT_EQ(format_real(-std::numeric_limits<double>::infinity(), ','), "-INF");
  EXPECT_EQ(format_real(std::numeric_limits<double>::quiet_NaN(), ','), "NAN");
}

struct RoundingCase {
  const char* name;
  // The point stands before the first digit: {"25", 1} is 0.25 times ten, which is 2.5.
  DecimalDigits exact;
  DecimalDigits rounded;
};

class RoundSignificant : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(RoundSignificant, RoundsHalfEvenToEighteenDigits) {
  const DecimalDigits result = round_significant(GetParam().exact, 18);
  EXPECT_EQ(result.digits, GetParam().rounded.digits);
  EXPECT_EQ(result.exponent, GetParam().rounded.exponent);
}

// In carry_into_new_digit the nines turn into a 1 followed by zeros; the zeros are dropped and the
// exponent goes from -2 to -1, since the number has gained a digit in front. In carry_stops the
// carry ends at the 2, which becomes 3, so the exponent stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundSignificant,
    ::testing::Values(RoundingCase{"short_unchanged", {"25", 1}, {"25", 1}},
                      RoundingCase{"below_half", {"1234567890123456784999", 3}, {"123456789012345678", 3}},
                      RoundingCase{"above_half", {"1234567890123456785001", 3}, {"123456789012345679", 3}},
                      RoundingCase{"tie_to_even_down", {"1234567890123456785", 3}, {"123456789012345678", 3}},
                      RoundingCase{"tie_to_even_up", {"1234567890123456775", 3}, {"123456789012345678", 3}},
                      RoundingCase{"carry_into_new_digit", {"9999999999999999995", -2}, {"1", -1}},
                      RoundingCase{"carry_stops", {"1299999999999999999", 0}, {"13", 0}},
                      RoundingCase{"trailing_zeros_dropped", {"1000000000000000004", 5}, {"1", 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactDecimal, GivesEveryDigitOfTheBinaryValue) {
  EXPECT_EQ(exact_decimal(0.1).digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(exact_decimal(0.1).exponent, 0);
  EXPECT_EQ(exact_decimal(std::ldexp(1.0, 70)).digits, "1180591620717411303424");
  // Two to the 70th has 22 digits before the point, hence the exponent 22.
  EXPECT_EQ(exact_decimal(std::ldexp(1.0, 70)).exponent, 22);
  const DecimalDigits smallest = exact_decimal(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(smallest.exponent, -323);
  // The value is 2 to the power -1074, which equals 5 to the 1074th divided by 10 to the 1074th.
  // That power of five has 751 digits and ends in 5.
  EXPECT_EQ(smallest.digits.size(), 751u);
  EXPECT_EQ(smallest.digits.substr(0, 10), "4940656458");
  EXPECT_EQ(smallest.digits.back(), '5');
}

// Eighteen digits are more than a double needs, so reading back what was
// printed gives the same double, whatever the separator.
void expect_round_trip(double x) {
  for (const char separator : {',', '.'}) {
    const std::string text = format_real(x, separator);
    const NumberReading back = read_number(text, separator);
    ASSERT_EQ(back.status, NumberStatus::number) << text;
    // Negative zero prints as "0", so its sign bit cannot come back; zeros are therefore compared
    // by value and other numbers bit by bit.
    if (x == 0.0) {
      EXPECT_EQ(back.value, 0.0) << text;
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(back.value), std::bit_cast<std::uint64_t>(x))
          << text << " read back as " << format_real(back.value, separator);
    }
  }
}

TEST(FormatRealRoundTrip, ExtremesReadBackExactly) {
  // The nextafter values lie next to a limit or a change of exponent, such as the largest
  // subnormal and the neighbours of 1. The literal 9007199254740993 falls midway between two
  // doubles and becomes the even one, 9007199254740992.
  const double extremes[] = {std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::nextafter(std::numeric_limits<double>::min(), 0.0),
                             std::nextafter(std::numeric_limits<double>::max(), 0.0),
                             std::nextafter(1.0, 2.0),
                             std::nextafter(1.0, 0.0),
                             1e23,
                             9007199254740993.0,
                             5e-324 * 3};
  for (const double x : extremes) {
    expect_round_trip(x);
    expect_round_trip(-x);
  }
}

TEST(FormatRealRoundTrip, RandomBitPatternsReadBackExactly) {
  // A fixed seed gives the same patterns in each run, so a failure can be repeated.
  std::mt19937_64 bits(20240611);
  for (int i = 0; i < 20000; ++i) {
    const double x = std::bit_cast<double>(bits());
    // One exponent in 2048 stands for infinity or NaN; those patterns print as words and are
    // skipped.
    if (!std::isfinite(x)) continue;
    expect_round_trip(x);
    // An ASSERT inside the helper leaves the helper alone, not this test, so the loop has to look
    // for the failure itself.
    if (HasFailure()) return;
  }
}

TEST(FormatRealRoundTrip, SubnormalsReadBackExactly) {
  std::mt19937_64 bits(77);
  constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
  for (int i = 0; i < 3000; ++i) {
    // Fractions of every length, from one bit to the full 52.
    const std::uint64_t fraction = (bits() & fraction_mask) >> (i % 52);
    // With the sign and exponent bits clear, the pattern is a positive subnormal. A fraction of
    // zero would be 0.0, so the smallest subnormal takes its place.
    expect_round_trip(std::bit_cast<double>(fraction == 0 ? 1 : fraction));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace orphy
