// The double families: a double that stands for a channel or a bit is
// rounded half-even and its low 32 bits are kept; a double with no 64-bit
// rounding is refused before anything reaches the box; volts pass unchanged.
#include <cstdint>
#include <limits>
#include <string>

#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "exports/variants.h"
#include "tests/unit/exports/exports_fixture.h"

namespace orphy::exports_test {
namespace {

using DoubleArguments = ExportsTest;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();
// The first positive value with no signed 64-bit rounding; its negative still fits, so the tests
// below accept one and refuse the other.
constexpr double two_to_63 = 9223372036854775808.0;

TEST_F(DoubleArguments, ChannelsRoundHalfToEven) {
  // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, 6.5 to 6. 0.49999999999999994 is the double
  // just below 0.5; adding 0.5 and cutting off the fraction would make it 1, as the sum rounds up.
  // The volts depend on the channel's range, so they show that the scaling uses the rounded
  // channel too.
  const struct {
    double channel;
    const char* command;
    double volts;  // for a reading of 255 on that channel
  } cases[] = {{2.5, "XEA 2\r", 5.0},  {3.5, "XEA 4\r", 0.1},  {-0.5, "XEA 0\r", 5.0},
               {1.5, "XEA 2\r", 5.0},  {6.4999, "XEA 6\r", 1.0}, {6.5, "XEA 6\r", 1.0},
               {6.5001, "XEA 7\r", 2.0}, {0.49999999999999994, "XEA 0\r", 5.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    line.clear_written();
    box_answers("255");
    EXPECT_EQ(eadouble(c.channel), c.volts);
    EXPECT_EQ(line.written(), c.command);
  }
}

TEST_F(DoubleArguments, ChannelsKeepTheLow32BitsOfTheRounding) {
  // The rounding is a 64-bit integer cut to 32 bits: -4294967291 is -2^32 + 5, which leaves 5. The
  // refused rows still expect their command on the line, so a refusal here does not mean that
  // nothing was sent.
  const struct {
    double channel;
    const char* command;
    double result;
  } cases[] = {
      {4294967297.0, "XEBIT 1\r", 1.0},         // 2^32 + 1
      {-4294967291.0, "XEBIT 5\r", 1.0},        // -2^32 + 5
      {-two_to_63, "XEBIT 0\r", 1.0},           // the lowest 64-bit value, low bits 0
      {2147483648.0, "XEBIT 0\r", REFUSED},     // channel -2^31; its character wraps to '0'
      {4294967302.0, "XEBIT 6\r", REFUSED},     // 2^32 + 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    line.clear_written();
    box_answers("1");
    EXPECT_EQ(ebdouble(c.channel), c.result);
    EXPECT_EQ(line.written(), c.command);
  }
}

TEST_F(DoubleArguments, SbdoubleRoundsTheBitToo) {
  ASSERT_EQ(sbdouble(3.0, 1.0), 1.0);
  ASSERT_EQ(rsb(3), 1);
  line.clear_written();

  EXPECT_EQ(sbdouble(3.0, 0.5), 0.0);  // the bit rounds to 0: output 3 cleared
  EXPECT_EQ(line.written(), "XRBIT 3\r");
  EXPECT_EQ(rsb(3), 0);

  line.clear_written();
  EXPECT_EQ(sbdouble(3.0, 1.5), REFUSED);  // the bit rounds to 2
  // 2^32 + 1.5 is a tie between 2^32 + 1 and 2^32 + 2; the even one wins and its low 32 bits are
  // 2, which is no bit value.
  EXPECT_EQ(sbdouble(3.0, 4294967297.5), REFUSED);
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(rsb(3), 0);

  EXPECT_EQ(sbdouble(4294967299.0, 1.4999), 1.0);  // channel 2^32 + 3, bit 1
  EXPECT_EQ(line.written(), "XSBIT 3\r");
  EXPECT_EQ(rsb(3), 1);
}

// The level is volts * 255 / 5 rounded half to even: 2.5 V gives 127.5 and so 128, 1.5 V gives
// 76.5 and so 76, 0.01 V gives 0.51 and so 1. The return value is the volts passed in, not the
// level scaled back, which for 128 is 2.5098.
TEST_F(DoubleArguments, VoltsReachSadUnchanged) {
  EXPECT_EQ(sadouble(0.0, 2.5), 2.5);
  EXPECT_EQ(rsa(0), 128);
  EXPECT_EQ(sadouble(0.4, 1.5), 1.5);
  EXPECT_EQ(rsa(0), 76);
  EXPECT_EQ(sadouble(-0.5, 0.01), 0.01);
  EXPECT_EQ(rsa(0), 1);
  EXPECT_EQ(line.written(), "XSA 128\rXSA 128\rXSA 76\rXSA 76\rXSA 1\rXSA 1\r");
  EXPECT_EQ(rsadouble(0.5), rsad(0));
}

TEST_F(DoubleArguments, ValuesWithoutA64BitRoundingAreRefusedAndNothingIsSent) {
  // Non-zero values to start with, so that a refused call that still stored 0 would show.
  ASSERT_EQ(sa(0, 42), 42);
  ASSERT_EQ(sb(2, 1), 1);
  line.clear_written();
  const double unusable[] = {quiet_nan, -quiet_nan, infinity, -infinity, 1e19, -1e19, two_to_63,
                             std::numeric_limits<double>::max()};
  for (const double bad : unusable) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(eadouble(bad), REFUSED);
    EXPECT_STREQ(neadouble(bad), "");
    EXPECT_EQ(sadouble(bad, 2.5), REFUSED);
    EXPECT_STREQ(nsadouble(bad), "");
    EXPECT_EQ(rsadouble(bad), REFUSED);
    EXPECT_EQ(ebdouble(bad), REFUSED);
    EXPECT_STREQ(nebdouble(bad), "");
    EXPECT_EQ(sbdouble(bad, 1.0), REFUSED);
    EXPECT_EQ(sbdouble(2.0, bad), REFUSED);
    EXPECT_STREQ(nsbdouble(bad), "");
    EXPECT_EQ(rsbdouble(bad), REFUSED);
  }
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(device_lines(), "");  // ead was never reached
  EXPECT_EQ(rsa(0), 42);
  EXPECT_EQ(rsb(2), 1);
  EXPECT_EQ(take_fp_fault(), FpFault::none);
}

TEST_F(DoubleArguments, NamesAndReadBacksTakeTheRoundedChannel) {
  ASSERT_EQ(sa(0, 128), 128);
  ASSERT_EQ(sb(5, 1), 1);
  EXPECT_STREQ(neadouble(2.5), "Voie 2 (V)");
  EXPECT_STREQ(nsadouble(-0.5), "sortie 0-->5V");
  EXPECT_STREQ(nsadouble(1.0), "");
  EXPECT_EQ(rsadouble(0.0), 2.5098039215686274);
  EXPECT_EQ(rsadouble(1.0), REFUSED);
  EXPECT_STREQ(nsbdouble(4.5), "sortie binaire 4");
  // The literal is split because a hex escape takes in every hex digit that follows, and the next
  // e would become part of it.
  EXPECT_STREQ(nebdouble(4294967297.0), "Entr\xE9"
                                         "e binaire 1");
  EXPECT_EQ(rsbdouble(5.4), 1.0);
  EXPECT_EQ(rsbdouble(6.0), REFUSED);
  EXPECT_EQ(line.written(), "XSA 128\rXSBIT 5\r");
}

}  // namespace
}  // namespace orphy::exports_test
