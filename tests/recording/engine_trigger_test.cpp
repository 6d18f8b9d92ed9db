// The start on a trigger on the fake box: the crossing scan at elapsed 0,
// the scans kept from before it with negative times, the time-out, and the
// triggers refused because they could never come.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/recording/recording_engine.h"
#include "tests/recording/fake_recording.h"

namespace orphy::recording::testing {
namespace {

// Sets a trigger on an engine and follows the recording through its wait to its rows. The first
// call to next scans at the plan's interval until the chosen channel crosses the level, and holds
// back the latest scans as it goes. Further calls hand out the held scans, the crossing one and
// the rest of the plan, so the caller sees one unbroken run of rows. set_trigger comes after any
// calibration and before the first next. A time-out or a stop during the wait ends the recording
// with no row.
constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel A1{ORPHY_ANALOG_VOLTS, 1};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};
constexpr orphy_channel A4{ORPHY_ANALOG_VOLTS, 4};
constexpr double start_time = 1000.0;  // FakeTiming's first now

struct Row {
  unsigned long tick;
  double elapsed;
  double value;
  std::string note;
};

// Keeps the first channel's value of each row, with its own copy of the note. The status that
// ended the loop goes out through ended, since a planned end, a stop and a time-out can all leave
// the same rows.
std::vector<Row> rows_of(Engine& engine, orphy_status& ended) {
  std::vector<Row> rows;
  orphy_sample sample{};
  while ((ended = engine.next(sample)) == ORPHY_OK)
    rows.push_back({sample.tick, sample.elapsed_seconds, sample.values[0], engine.note()});
  return rows;
}

orphy_trigger trigger_on(std::size_t index, double level, orphy_trigger_edge edge, unsigned long before,
                         double timeout = 60) {
  return orphy_trigger{index, level, edge, before, timeout};
}

// kept is the smaller of before and crossing_scan: ten scans asked for with the crossing in scan 2
// leave just two to keep.
struct EdgeCase {
  const char* name;
  orphy_trigger_edge edge;
  double (*volts)(double seconds);  // A0 from the start of the recording
  double level;
  unsigned long before;
  unsigned long crossing_scan;  // the scan (every 0.5 s) that crosses
  unsigned long kept;           // scans that come before it
};

double ramp_up(double s) { return s; }
double ramp_down(double s) { return 5 - s; }
// Above the level at first: a rising trigger waits for it to come down, then up.
double dip_then_rise(double s) { return s < 1.2 ? 4.0 - s * 3 : s; }

class TriggeredStart : public ::testing::TestWithParam<EdgeCase> {};

// The plan's count of 3 starts at the crossing, so the scans kept come on top of it. Ticks number
// the delivered rows from the oldest one kept, while elapsed time is 0 at the crossing.
TEST_P(TriggeredStart, PutsTheCrossingAtElapsedZeroAfterTheScansKept) {
  const EdgeCase& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [&](const orphy_channel&, double start) { return c.volts(start - start_time); };
  const double interval = 0.5;
  Engine engine(Plan{{A0, A1}, interval, 3}, box, timing);
  ASSERT_FALSE(engine.set_trigger(trigger_on(0, c.level, c.edge, c.before)));

  orphy_status ended = ORPHY_OK;
  const std::vector<Row> rows = rows_of(engine, ended);
  EXPECT_EQ(ended, ORPHY_ERR_STOPPED);
  ASSERT_EQ(rows.size(), c.kept + 3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(rows[i].tick, i);
    // Both numbers become double before the subtraction; as unsigned values, 0 - 3 would wrap to a
    // huge number instead of giving -1.5 s.
    EXPECT_NEAR(rows[i].elapsed, (static_cast<double>(i) - static_cast<double>(c.kept)) * interval, 1e-9);
    // Each row holds the scan of its own time.
    const double scan = static_cast<double>(c.crossing_scan + i - c.kept) * interval;
    // With three kept and the crossing in scan 5, row 0 is scan 2, taken at 1.0 s.
    EXPECT_NEAR(rows[i].value, c.volts(scan), 1e-9);
    EXPECT_EQ(rows[i].note, i == c.kept ? "trigger" : "");
  }
  // A reading equal to the level counts as across, in both directions.
  const bool crossed = c.edge == ORPHY_TRIGGER_RISING ? rows[c.kept].value >= c.level : rows[c.kept].value <= c.level;
  EXPECT_TRUE(crossed);
  EXPECT_EQ(engine.summary().samples, rows.size());
  EXPECT_EQ(engine.summary().skipped, 0u);
}

// Scans come every 0.5 s. The rising ramp stands at exactly 2.5 V in scan 5. The falling one is at
// 3.5 V in scan 3 and at 3.0 V in scan 4, the first at or under 3.2. The dip gives 4.0, 2.5, 1.0,
// 1.5 and 2.0 V: scan 2 is the first below the level, and scan 4 reaches it again.
INSTANTIATE_TEST_SUITE_P(
    Edges, TriggeredStart,
    ::testing::Values(EdgeCase{"rising_three_kept", ORPHY_TRIGGER_RISING, ramp_up, 2.5, 3, 5, 3},
                      EdgeCase{"rising_none_kept", ORPHY_TRIGGER_RISING, ramp_up, 2.5, 0, 5, 0},
                      EdgeCase{"falling_two_kept", ORPHY_TRIGGER_FALLING, ramp_down, 3.2, 2, 4, 2},
                      EdgeCase{"more_asked_than_scanned", ORPHY_TRIGGER_RISING, ramp_up, 0.7, 10, 2, 2},
                      // Starts above 2.0: the first scans do not count, the one after the dip does.
                      EdgeCase{"armed_only_below_the_level", ORPHY_TRIGGER_RISING, dip_then_rise, 2.0, 1, 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriggeredStart, ComparesTheLevelInTheCalibratedUnit) {
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [](const orphy_channel&, double start) { return (start - start_time) / 10; };  // 0.05 V a scan
  Engine engine(Plan{{A0}, 0.5, 1}, box, timing);
  // 0 °C at 0 V, 100 °C at 1 V: 25 °C is 0.25 V, the sixth scan (index 5).
  ASSERT_FALSE(engine.set_calibration(0, orphy_calibration{"T", "°C", 100, 0}));
  // A level of 25 compared with the bare volts would not be reached, as they stand at 0.25 when
  // the trigger is due.
  ASSERT_FALSE(engine.set_trigger(trigger_on(0, 25, ORPHY_TRIGGER_RISING, 0)));
  orphy_status ended = ORPHY_OK;
  const std::vector<Row> rows = rows_of(engine, ended);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0].value, 25, 1e-9);
  EXPECT_NEAR(engine.readings()[0], 0.25, 1e-12);
}

// A crossing takes a good reading on the waiting side and then one across the level. A failed scan
// between them wipes out the first, so the jump from 1 V to 4 V does not count.
TEST(TriggeredStart, AFailedReadingBreaksTheCrossing) {
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [](const orphy_channel&, double start) { return start - start_time < 1.1 ? 1.0 : 4.0; };
  // The scan at 1.0 s fails: 1 V, nothing, 4 V is no crossing; 4 V stays above, so no trigger comes.
  box.answering = [](double now) { return std::abs(now - start_time - 1.0) > 0.01; };
  Engine engine(Plan{{A0}, 0.5, 2}, box, timing);
  // The 5 s time-out ends the wait, which would otherwise last a minute by trigger_on's default.
  ASSERT_FALSE(engine.set_trigger(trigger_on(0, 2.5, ORPHY_TRIGGER_RISING, 0, 5)));
  orphy_status ended = ORPHY_OK;
  EXPECT_TRUE(rows_of(engine, ended).empty());
  EXPECT_EQ(ended, ORPHY_ERR_NO_TRIGGER);
}

// 30 s at 0.5 s make 60 intervals and so 61 scans, the one at the time-out included. The 0.2 s
// allowed on the clock leaves room for that last reading. Scans made while waiting are not
// samples, and a time-out is not an early stop.
TEST(TriggeredStart, EndsAtItsTimeOutWithNoRow) {
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [](const orphy_channel&, double) { return 1.0; };
  Engine engine(Plan{{A0}, 0.5, 10}, box, timing);
  ASSERT_FALSE(engine.set_trigger(trigger_on(0, 2.5, ORPHY_TRIGGER_RISING, 4, 30)));
  orphy_sample sample{};
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_NO_TRIGGER);
  EXPECT_NEAR(timing.now, start_time + 30, 0.2) << "ended away from its time-out";
  EXPECT_EQ(box.reads, 61) << "not polled at the interval, up to and with its time-out";
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_NO_TRIGGER) << "the end is not kept";
  EXPECT_EQ(engine.summary().samples, 0u);
  EXPECT_EQ(engine.summary().stopped_early, 0);
}

TEST(TriggeredStart, AStopWhileWaitingEndsWithoutRows) {
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [](const orphy_channel&, double) { return 1.0; };
  // The scans up to 3.0 s run; the wait for the one at 3.5 s sets the stop.
  timing.on_wait = [&](double deadline) { timing.stop = deadline > start_time + 3; };
  Engine engine(Plan{{A0}, 0.5, 10}, box, timing);
  // An infinite time-out is accepted, so here the stop alone can end the wait.
  ASSERT_FALSE(engine.set_trigger(trigger_on(0, 2.5, ORPHY_TRIGGER_RISING, 4, HUGE_VAL)));
  orphy_sample sample{};
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
  EXPECT_EQ(engine.summary().samples, 0u);
  EXPECT_EQ(engine.summary().stopped_early, 1);
}

TEST(TriggeredStart, ScansSkippedBeforeTheTriggerShowInTheTicksAndTheSummary) {
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [](const orphy_channel&, double start) { return start - start_time; };
  // The scan at 1.0 s overruns by 0.7 s: the tick at 1.5 s is skipped.
  box.extra_cost = [](double start) { return std::abs(start - start_time - 1.0) < 0.01 ? 0.7 : 0.0; };
  Engine engine(Plan{{A0}, 0.5, 1}, box, timing);
  // Three kept means three scans that were made, not three ticks. The crossing is at 2.5 s and the
  // 1.5 s tick was lost, so the oldest kept scan is the one at 0.5 s, 2.0 s before the crossing.
  // The lost tick keeps its number, which is why the ticks go 0, 1, 3, 4.
  ASSERT_FALSE(engine.set_trigger(trigger_on(0, 2.2, ORPHY_TRIGGER_RISING, 3)));
  orphy_status ended = ORPHY_OK;
  const std::vector<Row> rows = rows_of(engine, ended);
  ASSERT_EQ(rows.size(), 4u);  // 0.5 s, 1.0 s, 2.0 s kept; 2.5 s crosses
  EXPECT_EQ(rows[0].tick, 0u);
  EXPECT_EQ(rows[1].tick, 1u);
  EXPECT_EQ(rows[2].tick, 3u);
  EXPECT_EQ(rows[3].tick, 4u);
  EXPECT_NEAR(rows[2].elapsed, -0.5, 1e-9);
  EXPECT_NEAR(rows[0].elapsed, -2.0, 1e-9);
  EXPECT_EQ(engine.summary().skipped, 1u);
}

// reason is a piece of the expected message, so the rest of the wording can change.
struct RefusedTrigger {
  const char* name;
  orphy_trigger trigger;
  orphy_status status;
  const char* reason;
};

class TriggerRefused : public ::testing::TestWithParam<RefusedTrigger> {};

TEST_P(TriggerRefused, BeforeAnythingIsRead) {
  const RefusedTrigger& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  // The order gives the cases their indexes: 0 is A0, 1 is the binary input, 2 is A4, and 3 is the
  // first that is not recorded.
  Engine engine(Plan{{A0, B2, A4}, 0.5, 4}, box, timing);
  const Refusal refusal = engine.set_trigger(c.trigger);
  EXPECT_EQ(refusal.status, c.status);
  EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
  EXPECT_EQ(box.reads, 0);
  // Refused means not kept: the recording starts at once.
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  // A trigger that had been kept would mark its crossing row with a note.
  EXPECT_EQ(sample.elapsed_seconds, 0);
  EXPECT_EQ(engine.note(), "");
}

// A rising trigger needs a reading below its level first, and volts do not go below 0; a falling
// one needs a reading above it, and A0 does not go above 5 V. A4 is checked against its own top of
// 0.1 V, so 0.2 V is too much there. The unknown edge is the one case with ORPHY_ERR_ARGUMENT; the
// others are understood but refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerRefused,
    ::testing::Values(
        RefusedTrigger{"channel_not_recorded", trigger_on(3, 1, ORPHY_TRIGGER_RISING, 0), ORPHY_ERR_REFUSED, "not recorded"},
        RefusedTrigger{"binary_level_above_one", trigger_on(1, 2, ORPHY_TRIGGER_RISING, 0), ORPHY_ERR_REFUSED, "0 or 1"},
        RefusedTrigger{"binary_level_below_zero", trigger_on(1, -0.5, ORPHY_TRIGGER_FALLING, 0), ORPHY_ERR_REFUSED, "0 or 1"},
        RefusedTrigger{"volts_beyond_the_range", trigger_on(0, 5.5, ORPHY_TRIGGER_RISING, 0), ORPHY_ERR_REFUSED,
                       "reads from 0 to 5 V"},
        RefusedTrigger{"beyond_a4s_tenth_of_a_volt", trigger_on(2, 0.2, ORPHY_TRIGGER_RISING, 0), ORPHY_ERR_REFUSED,
                       "reads from 0 to 0.1 V"},
        RefusedTrigger{"rising_to_the_floor", trigger_on(0, 0, ORPHY_TRIGGER_RISING, 0), ORPHY_ERR_REFUSED, "never come"},
        RefusedTrigger{"falling_from_the_top", trigger_on(0, 5, ORPHY_TRIGGER_FALLING, 0), ORPHY_ERR_REFUSED, "never come"},
        RefusedTrigger{"level_not_a_number", trigger_on(0, NAN, ORPHY_TRIGGER_RISING, 0), ORPHY_ERR_REFUSED, "finite"},
        RefusedTrigger{"too_many_kept", trigger_on(0, 2, ORPHY_TRIGGER_RISING, 100001), ORPHY_ERR_REFUSED, "at most"},
        RefusedTrigger{"no_time_out", trigger_on(0, 2, ORPHY_TRIGGER_RISING, 0, 0), ORPHY_ERR_REFUSED, "time-out"},
        RefusedTrigger{"edge_unknown", trigger_on(0, 2, static_cast<orphy_trigger_edge>(7), 0), ORPHY_ERR_ARGUMENT, "edge"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriggerRefused, ALevelOutsideTheCalibratedRangeAndACalibrationAfterTheTrigger) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, 0.5, 4}, box, timing);
  // The negative scale turns the range round, so its ends have to be put in order before a level
  // is checked: the message says 0 to 100 and not 100 to 0.
  ASSERT_FALSE(engine.set_calibration(0, orphy_calibration{"T", "°C", -20, 100}));  // 100 °C at 0 V, 0 °C at 5 V
  EXPECT_EQ(engine.set_trigger(trigger_on(0, 2.5, ORPHY_TRIGGER_RISING, 0)).status, ORPHY_OK);
  // The level was checked in the unit in force when the trigger was set; a new scale would give
  // the same 2.5 another meaning.
  EXPECT_EQ(engine.set_calibration(0, orphy_calibration{"T", "°C", 1, 0}).status, ORPHY_ERR_ARGUMENT);
  // 120 °C would need (120 - 100) / -20 = -1 V.
  const Refusal refusal = engine.set_trigger(trigger_on(0, 120, ORPHY_TRIGGER_RISING, 0));
  EXPECT_EQ(refusal.status, ORPHY_ERR_REFUSED);
  EXPECT_NE(refusal.reason.find("0 to 100 °C"), std::string::npos) << refusal.reason;
}

}  // namespace
}  // namespace orphy::recording::testing
