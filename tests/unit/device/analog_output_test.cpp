// The analog output: what sa and sad put on the line, what they refuse, and
// what the read-backs answer afterwards.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/exchange.h"
#include "device/values.h"
#include "tests/unit/device/device_fixture.h"

namespace orphy::device_test {
namespace {

using AnalogOutput = DeviceTest;

// The two extremes of the channel and level type. They would expose a range check that does
// arithmetic before comparing, since the result could overflow.
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();
// NaN compares false with every number, so a check that only asks whether a value lies below 0 or
// above 5 would let it through.
constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

// The level is sent as plain decimal with no padding, so the command length varies. The volts read
// back are level * 5 / 255: level 1 gives 0.0196..., level 255 exactly 5.
TEST_F(AnalogOutput, SaSendsAndStoresEveryLevelFromZeroTo255) {
  const struct {
    std::int32_t level;
    const char* command;
    double volts;  // rsad afterwards
  } cases[] = {{0, "XSA 0\r", 0.0},
               {1, "XSA 1\r", 0.0196078431372549},
               {7, "XSA 7\r", 0.13725490196078433},
               {128, "XSA 128\r", 2.5098039215686274},
               {254, "XSA 254\r", 4.980392156862745},
               {255, "XSA 255\r", 5.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Dropping the earlier commands lets writes() show exactly one write for this level.
    line.clear_written();
    EXPECT_EQ(sa(0, c.level), c.level);
    EXPECT_EQ(line.writes(), std::vector<std::string>{c.command});
    EXPECT_EQ(rsa(0), c.level);
    EXPECT_EQ(rsad(0), c.volts);
  }
}

// A nonzero level is stored first, so a refused call that reset or replaced it would show in rsa.
// The command buffer keeping "XSA 42" shows that no new command is even built.
TEST_F(AnalogOutput, SaRefusesBeforeSendingAndKeepsTheLevel) {
  ASSERT_EQ(sa(0, 42), 42);
  line.clear_written();
  const struct {
    std::int32_t channel;
    std::int32_t level;
  } cases[] = {{1, 100}, {-1, 7}, {int32_max, 7}, {int32_min, 7}, {0, -5}, {0, -1},
               {0, 256}, {0, 123456}, {0, int32_min}, {0, int32_max}};
  for (const auto& c : cases) {
    EXPECT_EQ(sa(c.channel, c.level), REFUSED) << c.channel << ", " << c.level;
  }
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(rsa(0), 42);
  EXPECT_EQ(command_buffer(), "XSA 42\r");
}

struct VoltsCase {
  double volts;
  std::int32_t level;
};

void PrintTo(const VoltsCase& c, std::ostream* out) { *out << c.volts; }

class SadLevel : public DeviceTest, public ::testing::WithParamInterface<VoltsCase> {};

TEST_P(SadLevel, SendsTheRoundedLevelTwiceAndReturnsTheVoltsAsked) {
  const auto [volts, level] = GetParam();
  const std::string command = "XSA " + std::to_string(level) + "\r";
  EXPECT_EQ(sad(0, volts), volts);
  EXPECT_EQ(line.writes(), (std::vector<std::string>{command, command}));
  EXPECT_EQ(rsa(0), level);
}

INSTANTIATE_TEST_SUITE_P(
    AnalogOutput, SadLevel,
    ::testing::Values(VoltsCase{0.0, 0}, VoltsCase{-0.0, 0}, VoltsCase{0.01, 1}, VoltsCase{0.5, 26},
                      VoltsCase{1.5, 76}, VoltsCase{2.5, 128}, VoltsCase{3.5, 178}, VoltsCase{4.5, 230},
                      VoltsCase{5.0, 255}, VoltsCase{4.99, 254}, VoltsCase{1e-300, 0},
                      // The doubles either side of half a step (1/102 V).
                      VoltsCase{0.00980392156862745, 0}, VoltsCase{0.009803921568627453, 1}));

// "XSA 128" with its CR is eight bytes, sent twice. The read-back starts from the stored level, so
// 2.5 V comes back as 128 * 5 / 255.
TEST_F(AnalogOutput, SadOfHalfFiveVoltsPutsSixteenBytesOnTheLine) {
  sad(0, 2.5);
  EXPECT_EQ(line.written(), "XSA 128\rXSA 128\r");
  EXPECT_EQ(rsad(0), 2.5098039215686274);
}

// The lower and upper limits are tight: even 5.0000001 is refused rather than rounded to 255. Both
// signs of NaN are tried, and 1.5 V beforehand leaves level 76 as the value that must survive.
TEST_F(AnalogOutput, SadRefusesOutOfRangeAndNotANumber) {
  ASSERT_EQ(sad(0, 1.5), 1.5);
  line.clear_written();
  const struct {
    std::int32_t channel;
    double volts;
  } cases[] = {{0, 5.0000001}, {0, -0.001}, {1, 2.0},      {-1, 2.0},      {0, quiet_nan},
               {0, -quiet_nan}, {0, infinity}, {0, -infinity}, {0, 1e308}, {1, quiet_nan}};
  for (const auto& c : cases) {
    EXPECT_EQ(sad(c.channel, c.volts), -777.0) << c.channel << ", " << c.volts;
  }
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(rsa(0), 76);
}

// Each step starts from the level the previous one left, so the order matters. sa and sad share
// one stored level, and rsa reports whichever wrote last.
TEST_F(AnalogOutput, ReadBacksFollowTheSetOperations) {
  EXPECT_EQ(rsa(0), 0);
  EXPECT_EQ(rsad(0), 0.0);
  sa(0, 7);
  EXPECT_EQ(rsa(0), 7);
  sad(0, 2.5);
  EXPECT_EQ(rsa(0), 128);
  sa(0, -5);  // refused: the level stays
  EXPECT_EQ(rsa(0), 128);
  sad(0, 0.01);
  EXPECT_EQ(rsa(0), 1);
}

TEST_F(AnalogOutput, ReadBacksRefuseOtherChannels) {
  sa(0, 9);
  for (const std::int32_t channel : {1, -1, int32_min, int32_max}) {
    EXPECT_EQ(rsa(channel), REFUSED);
    EXPECT_EQ(rsad(channel), -777.0);
  }
}

// level * 5 is taken modulo 2^32 before the division by 255. 429496729 * 5 = 2147483645 still
// fits, but 429496730 * 5 = 2147483650 wraps to -2147483646, which turns the result negative.
TEST_F(AnalogOutput, RsadFormsTheProductAsAWrappingThirtyTwoBitInteger) {
  // Levels that sa no longer stores, but the read-back must stay sound.
  const struct {
    std::int32_t level;
    double volts;
  } cases[] = {{-5, -0.09803921568627451},
               {429496729, 8421504.490196079},
               {429496730, -8421504.494117647},
               {-429496730, 8421504.494117647},
               {int32_max, 8421504.48235294},
               {int32_min, -8421504.501960784}};
  for (const auto& c : cases) {
    // Written directly because sa accepts only 0 to 255 and could not bring these levels in.
    last_output_level = c.level;
    EXPECT_EQ(rsad(0), c.volts) << c.level;
  }
}

// nead fills the shared name buffer first, and its text must still be there at the end. A refused
// channel yields an empty string, never a null pointer, and naming causes no traffic on the line.
TEST_F(AnalogOutput, NamesAreConstantsThatLeaveTheNameBuffer) {
  nead(4);
  EXPECT_STREQ(nsa(0), "sortie analogique");
  EXPECT_STREQ(nsad(0), "sortie 0-->5V");
  for (const std::int32_t channel : {1, -1, int32_min}) {
    ASSERT_NE(nsa(channel), nullptr);
    ASSERT_NE(nsad(channel), nullptr);
    EXPECT_STREQ(nsa(channel), "");
    EXPECT_STREQ(nsad(channel), "");
  }
  EXPECT_STREQ(name_buffer(), "Voie 4 (V)");
  EXPECT_TRUE(line.events().empty());
}

}  // namespace
}  // namespace orphy::device_test
