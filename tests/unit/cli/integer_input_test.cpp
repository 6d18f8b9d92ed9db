/*
 * Checks the conversion of a typed number to a 32-bit integer: round to a 64-bit integer with
 * halves going to even, then keep the low 32 bits as a signed value. Numbers that do not fit 64
 * bits give no value at all.
 */
#include "cli/integer_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace orphy {
namespace {

struct IntegerCase {
  double number;
  std::optional<std::int32_t> input;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << c.number; }

class IntegerInput : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerInput, RoundsHalfEvenAndKeepsTheLow32Bits) {
  EXPECT_EQ(integer_input(GetParam().number), GetParam().input);
}

constexpr double two_to_63 = 9223372036854775808.0;

// 4294967297 is 2^32 + 1, so its low half is 1; 2147483648 sets only the top bit and wraps to the
// smallest int32. The largest double below 2^63 is 2^63 - 1024, which leaves -1024. The range is
// lopsided: -2^63 converts, 2^63 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerInput,
    ::testing::Values(IntegerCase{2.5, 2}, IntegerCase{3.5, 4}, IntegerCase{-0.5, 0}, IntegerCase{0.5, 0},
                      IntegerCase{1.5, 2}, IntegerCase{-2.5, -2}, IntegerCase{2.4999999999999996, 2},
                      IntegerCase{11.0, 11}, IntegerCase{-1.0, -1},
                      IntegerCase{4294967296.0, 0}, IntegerCase{4294967297.0, 1},
                      IntegerCase{2147483648.0, -2147483647 - 1}, IntegerCase{-2147483649.0, 2147483647},
                      IntegerCase{-two_to_63, 0},
                      // The largest double below 2^63 still converts.
                      IntegerCase{9223372036854774784.0, -1024},
                      IntegerCase{two_to_63, std::nullopt}, IntegerCase{1e19, std::nullopt},
                      IntegerCase{-1e19, std::nullopt}, IntegerCase{1e300, std::nullopt}));

}  // namespace
}  // namespace orphy
