// What a recording costs on the line, and the options refused before
// anything is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "lib/recording/record_plan.h"

namespace orphy::recording {
namespace {

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel A3{ORPHY_ANALOG_VOLTS, 3};
constexpr orphy_channel A0_raw{ORPHY_ANALOG_RAW, 0};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

// A byte takes ten bits on the line, and each of these requests with its reply comes to ten bytes:
// six and four for A0, eight and two for B2. That is 100 bits at 9600 baud, about 10.4 ms on top
// of the pause.
TEST(ScanCost, EachReadingIsItsPauseAndItsBytesAtNinetySixHundredBaud) {
  EXPECT_DOUBLE_EQ(reading_seconds(A0), 0.1 + 10 * 10 / 9600.0);      // "XEA 0" CR, "255" CR
  EXPECT_DOUBLE_EQ(reading_seconds(A0_raw), 0.2 + 10 * 10 / 9600.0);  // its wait instead of the pause
  EXPECT_DOUBLE_EQ(reading_seconds(B2), 0.1 + 10 * 10 / 9600.0);      // "XEBIT 2" CR, "1" CR
  // A channel the box does not have costs nothing here; refusing it is left to make_plan().
  EXPECT_EQ(reading_seconds(orphy_channel{ORPHY_BINARY_INPUT, 6}), 0.0);
}

// For A0, 0.1104 s and 1 ms give 0.1114, rounded up to 0.112. The rounding is done once on the
// sum, not for each channel: sixteen times B2 is 1.7827 s, so 1.783, where sixteen rounded
// readings would give 1.792.
TEST(ScanCost, TheShortestIntervalAddsAMillisecondAReadingRoundedUpToWholeMilliseconds) {
  struct Case {
    std::vector<orphy_channel> channels;
    double seconds;
  };
  for (const Case& c : {Case{{A0}, 0.112}, Case{{A0_raw}, 0.212}, Case{{A0, A3, B2}, 0.335},
                        Case{std::vector<orphy_channel>(16, B2), 1.783}}) {
    double seconds = 0;
    ASSERT_EQ(min_interval(c.channels.data(), c.channels.size(), seconds), ORPHY_OK);
    EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.channels.size() << " channels";
  }
}

// The first tick is at zero and one due exactly at the end is left out, so 10 s at 1 s holds ticks
// 0 to 9. With 10.05 s the tick at 10 s fits too, which makes eleven, and a duration shorter than
// the interval still holds one. In 0.3 by 0.1, the inexact binary fractions must not change the
// count.
TEST(ScanCost, TicksWithinADurationEndBeforeIt) {
  EXPECT_EQ(ticks_within(10.0, 1.0), 10u);
  EXPECT_EQ(ticks_within(0.3, 0.1), 3u);
  EXPECT_EQ(ticks_within(600.0, 0.112), 5358u);
  EXPECT_EQ(ticks_within(10.05, 1.0), 11u);
  EXPECT_EQ(ticks_within(1.0, 3.0), 1u);
}

struct RefusedCase {
  const char* name;
  std::vector<orphy_channel> channels;
  double interval;
  unsigned long samples;
  double duration;
  // Bad counts, lengths and intervals give ORPHY_ERR_ARGUMENT, a channel that does not exist gives
  // ORPHY_ERR_REFUSED, and an interval below one scan has a status of its own.
  orphy_status expected;
};

class RecordingOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RecordingOptions, AreRefusedWithTheirReason) {
  const RefusedCase& c = GetParam();
  // The options only point at the channels in the test parameter, which outlives the call.
  const orphy_record_options options{c.channels.data(), c.channels.size(), c.interval, c.samples, c.duration};
  Plan plan;
  EXPECT_EQ(make_plan(&options, plan), c.expected);
  // A refusal must leave the plan without channels, not half filled.
  EXPECT_TRUE(plan.channels.empty());
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A kind a C caller could pass: any int, put in place as its bytes.
orphy_channel unknown_kind() {
  orphy_channel channel{ORPHY_ANALOG_VOLTS, 0};
  const int seven = 7;
  // The copy writes a whole int, so it fits only while the kind field is at least that wide.
  std::memcpy(&channel.kind, &seven, sizeof seven);
  return channel;
}
// As a duration this means recording until stopped; as an interval, or with a minus sign, it is
// refused.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Each case breaks one rule and keeps the others, so the status can come from that rule alone.
// Seventeen channels take about 1.9 s, well within their 5 s interval, which leaves only the count
// to refuse. A0 and B2 need 0.223 s, so 0.222 is one millisecond short.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingOptions,
    ::testing::Values(RefusedCase{"NoChannel", {}, 1.0, 10, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"SeventeenChannels", std::vector<orphy_channel>(17, B2), 5.0, 10, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"ZeroInterval", {A0}, 0.0, 10, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"NegativeInterval", {A0}, -1.0, 10, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"NanInterval", {A0}, nan, 10, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"InfiniteInterval", {A0}, infinity, 10, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"BothSamplesAndDuration", {A0}, 1.0, 10, 5.0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"NeitherSamplesNorDuration", {A0}, 1.0, 0, 0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"NegativeDuration", {A0}, 1.0, 0, -5.0, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"NanDuration", {A0}, 1.0, 0, nan, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"MinusInfiniteDuration", {A0}, 1.0, 0, -infinity, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"SamplesAndUntilStopped", {A0}, 1.0, 10, infinity, ORPHY_ERR_ARGUMENT},
                      RefusedCase{"AnalogInputEight", {{ORPHY_ANALOG_VOLTS, 8}}, 1.0, 10, 0, ORPHY_ERR_REFUSED},
                      RefusedCase{"BinaryInputSix", {{ORPHY_BINARY_INPUT, 6}}, 1.0, 10, 0, ORPHY_ERR_REFUSED},
                      RefusedCase{"UnknownKind", {unknown_kind()}, 1.0, 10, 0, ORPHY_ERR_REFUSED},
                      RefusedCase{"ShorterThanOneScan", {A0, B2}, 0.222, 10, 0, ORPHY_ERR_INTERVAL_TOO_SHORT}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit itself is accepted: 0.223 s is just what A0 and B2 need. The plan is filled three
// times over, so each call has to replace what the one before left in it.
TEST(RecordingOptions, AreTakenAtTheShortestIntervalWithSamplesOrADuration) {
  const std::vector<orphy_channel> channels{A0, B2};
  orphy_record_options options{channels.data(), channels.size(), 0.223, 7, 0};
  Plan plan;
  ASSERT_EQ(make_plan(&options, plan), ORPHY_OK);
  EXPECT_EQ(plan.ticks, 7u);
  EXPECT_EQ(plan.channels.size(), 2u);
  // Samples go back to zero before a duration is set, since giving both is refused. Then 2.23 s at
  // 0.223 s makes ten ticks.
  options.samples = 0;
  options.duration_seconds = 2.23;
  ASSERT_EQ(make_plan(&options, plan), ORPHY_OK);
  EXPECT_EQ(plan.ticks, 10u);
  EXPECT_FALSE(plan.until_stopped);
  options.duration_seconds = infinity;
  ASSERT_EQ(make_plan(&options, plan), ORPHY_OK);
  EXPECT_TRUE(plan.until_stopped);
}

// The pause is the part of reading_seconds() without the bytes on the line. A raw analog reading
// has its longer wait instead, and an unknown channel again gives zero.
TEST(ScanCost, PausesAreTheFixedPartOfEachReading) {
  EXPECT_DOUBLE_EQ(pause_seconds(A0), 0.1);
  EXPECT_DOUBLE_EQ(pause_seconds(A0_raw), 0.2);
  EXPECT_DOUBLE_EQ(pause_seconds(B2), 0.1);
  EXPECT_EQ(pause_seconds(orphy_channel{ORPHY_ANALOG_VOLTS, 8}), 0.0);
}

}  // namespace
}  // namespace orphy::recording
