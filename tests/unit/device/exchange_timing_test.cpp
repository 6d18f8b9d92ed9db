// How long the exchange waits, measured on the fake clock: pauses, the reply
// limit, and that neither midnight nor a wall-clock step changes them.
#include <ostream>
#include <string>

#include "device/exchange.h"
#include "device/values.h"
#include "tests/unit/device/device_fixture.h"

namespace orphy::device_test {
namespace {

using ExchangeTiming = DeviceTest;

// Upper bound of the slack a wait may add on the fake clock.
constexpr double slack = 0.001;

TEST_F(ExchangeTiming, PauseLastsJustOverItsLength) {
  for (const double length : {0.0, 0.1, 0.2, 1.0}) {
    SCOPED_TRACE(length);
    const double start = line.elapsed();
    pause_seconds(length);
    const double lasted = line.elapsed() - start;
    EXPECT_GT(lasted, length);
    EXPECT_LE(lasted, length + slack);
  }
}

TEST_F(ExchangeTiming, PauseSleepsInsteadOfPollingTheLine) {
  line.arrive("1\r", 0.05);
  pause_seconds(0.1);
  EXPECT_GT(line.sleep_calls, 0);
  EXPECT_EQ(line.waiting_calls, 0);
  EXPECT_EQ(line.read_calls, 0);
}

struct WallClockCase {
  const char* name;
  double time_of_day;     // when the wait starts
  double step;            // wall-clock jump during the wait, 0 for none
};

void PrintTo(const WallClockCase& c, std::ostream* out) { *out << c.name; }

class WallClockChanges : public DeviceTest, public ::testing::WithParamInterface<WallClockCase> {};

TEST_P(WallClockChanges, PauseKeepsItsLength) {
  line.set_time_of_day(GetParam().time_of_day);
  if (GetParam().step != 0.0) line.step_time_of_day(GetParam().step, 0.05);
  pause_seconds(0.1);
  EXPECT_GT(line.elapsed(), 0.1);
  EXPECT_LE(line.elapsed(), 0.1 + slack);
}

TEST_P(WallClockChanges, ReplyLimitKeepsItsLength) {
  line.set_time_of_day(GetParam().time_of_day);
  if (GetParam().step != 0.0) line.step_time_of_day(GetParam().step, 0.5);
  line.arrive("7\r", 0.98);
  EXPECT_EQ(read_reply_value(), 7.0);
  EXPECT_NEAR(line.elapsed(), 0.98, 1e-9);

  const double start = line.elapsed();
  EXPECT_EQ(read_reply_value(), NO_TERMINATOR_BASE);
  EXPECT_GT(line.elapsed() - start, 1.0);
  EXPECT_LE(line.elapsed() - start, 1.0 + slack);
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, WallClockChanges,
    ::testing::Values(WallClockCase{"Midday", 12 * 3600.0, 0.0},
                      WallClockCase{"AcrossMidnight", 86399.95, 0.0},
                      WallClockCase{"ClockSetBackAnHour", 12 * 3600.0, -3600.0},
                      WallClockCase{"ClockSetForwardAnHour", 12 * 3600.0, 3600.0},
                      WallClockCase{"ClockSetBackBeforeMidnight", 0.02, -0.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTiming, DrainTakesEverythingWaitingButDoesNotWait) {
  line.arrive(std::string(600, '9'));  // more than one read takes
  line.arrive("5\r", 0.05);
  drain_input();
  EXPECT_EQ(line.elapsed(), 0.0);
  EXPECT_EQ(read_reply_value(), 5.0);
  EXPECT_EQ(last_reply(), "5\r");
}

TEST_F(ExchangeTiming, DrainWithNothingWaitingReadsNothing) {
  drain_input();
  EXPECT_EQ(line.read_calls, 0);
  EXPECT_TRUE(line.events().empty());
}

TEST_F(ExchangeTiming, ReplyIsTakenTheMomentItsCrArrives) {
  line.arrive("7\r", 0.3);
  line.arrive("8\r", 0.4);
  EXPECT_EQ(read_reply_value(), 7.0);
  EXPECT_NEAR(line.elapsed(), 0.3, 1e-9);
  // What came after the CR is left for the next collection.
  EXPECT_EQ(read_reply_value(), 8.0);
}

TEST_F(ExchangeTiming, MissingPortEndsAfterTheReplyLimit) {
  line.set_missing(true);
  line.arrive("5\r", 0.1);  // a missing port hears nothing
  EXPECT_EQ(read_reply_value(), NO_TERMINATOR_BASE);
  EXPECT_GT(line.elapsed(), 1.0);
  EXPECT_LE(line.elapsed(), 1.0 + slack);
  EXPECT_EQ(last_reply(), "");
}

}  // namespace
}  // namespace orphy::device_test
