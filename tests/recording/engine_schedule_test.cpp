// The schedule on the fake clock: absolute deadlines, no drift over hours,
// no memory growth, overrunning scans skip ticks without making them up,
// and the shortest interval measured on boxes slower than the line's model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lib/recording/interval_measure.h"
#include "lib/recording/record_plan.h"
#include "lib/recording/recording_engine.h"
#include "tests/recording/allocation_count.h"
#include "tests/recording/fake_recording.h"

namespace orphy::recording::testing {
namespace {

// Runs the engine for hours of fake time and compares each row with the deadline worked out from
// its tick. An interval comes from min_interval or from measure_interval, goes into a Plan, and
// next is called until it returns something other than ORPHY_OK; the summary must then account for
// the ticks. Time moves only through the fake clock, which the box's readings, the engine's waits
// and some tests themselves push forward. Tests that need a start time take it just before the
// first call to next, since that call sets the schedule's zero.
constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel A3{ORPHY_ANALOG_VOLTS, 3};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

// EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not compile in
// a function that returns one. A failure still marks the test as failed.
double shortest(std::vector<orphy_channel> channels) {
  double seconds = 0;
  EXPECT_EQ(min_interval(channels.data(), channels.size(), seconds), ORPHY_OK);
  return seconds;
}

Plan plan_of(std::vector<orphy_channel> channels, double interval, unsigned long ticks) {
  return Plan{std::move(channels), interval, ticks};
}

// How much later than the line's model a box answers: not at all, an FTDI
// adapter's 16 ms latency timer on every reply, or 20 ms give or take 10.
struct BoxSpeedCase {
  const char* name;
  double late_seconds;    // added to every reading
  double jitter_seconds;  // up to this much more, varying from reading to reading
};

class RecordingAtTheMeasuredShortest : public ::testing::TestWithParam<BoxSpeedCase> {};

// The same slow box is first measured and then recorded at the interval found, so the test fails
// if the margin is too small for even one scan in ten hours.
TEST_P(RecordingAtTheMeasuredShortest, KeepsEveryTickForTenHoursWithoutDriftOrGrowth) {
  const BoxSpeedCase& c = GetParam();
  FakeTiming timing;
  timing.wake_latency = 50e-6;  // a real wake-up is a little late; it must not add up
  FakeBox box(timing);
  unsigned int seed = 12345;
  // A small generator with a fixed seed makes the delays uneven but the same on each run. (seed >>
  // 16) % 1000 lies in 0 to 999, so the extra time runs from late_seconds to late_seconds +
  // jitter_seconds: 15 to 25 ms in the uneven case. The unsigned arithmetic wraps by definition.
  box.extra_cost = [&](double) {
    seed = seed * 1103515245u + 12345u;
    return c.late_seconds + c.jitter_seconds * static_cast<double>((seed >> 16) % 1000) / 999.0;
  };
  const std::vector<orphy_channel> channels{A0, B2};
  MeasuredInterval measured;
  // 99 is no index of a two-channel list; a measurement that succeeds must leave it alone.
  std::size_t failed = 99;
  ASSERT_EQ(measure_interval(box, timing, channels.data(), channels.size(), measured, failed), ORPHY_OK);
  EXPECT_EQ(failed, 99u);
  EXPECT_EQ(box.reads, 2 * measured_scans);
  const double interval = measured.interval_seconds;
  EXPECT_GE(measured.slowest_scan_seconds, reading_seconds(A0) + reading_seconds(B2) + 2 * c.late_seconds - 1e-9);
  // The 20 ms are 10 ms for each of the two readings.
  EXPECT_GE(interval, measured.slowest_scan_seconds + 0.020 - 1e-9) << "no margin";
  EXPECT_GE(interval, shortest(channels) - 1e-9) << "below the line's floor";
  EXPECT_NEAR(interval * 1000, std::round(interval * 1000), 1e-6) << "not whole milliseconds";

  const unsigned long ticks = ticks_within(10 * 3600.0, interval);
  Engine engine(plan_of(channels, interval, ticks), box, timing);
  // Taken after the measurement, which has moved the clock on.
  const double t0 = timing.now;
  orphy_sample sample{};
  unsigned long rows = 0;
  double worst_lateness = 0;
  double worst_wall_error = 0;
  long allocated_after_first_row = 0;
  while (engine.next(sample) == ORPHY_OK) {
    // Counting starts once the first row is out, so what the engine takes to set itself up is not
    // held against it. The checks in this loop fall inside the count too: a line added here that
    // allocates on each row fails the test.
    if (rows == 0) allocated_after_first_row = allocations_so_far();
    ASSERT_EQ(sample.tick, rows);
    ASSERT_EQ(sample.statuses[0], ORPHY_OK);
    ASSERT_EQ(sample.statuses[1], ORPHY_OK);
    worst_lateness = std::max(worst_lateness, sample.lateness_seconds);
    // The scan started on its absolute deadline, whatever came before.
    const double expected_wall = timing.wall_offset + t0 + static_cast<double>(sample.tick) * interval;
    // The expected time is tick * interval and not a running sum, so a small error repeated on
    // each row would pile up in the difference and show.
    worst_wall_error = std::max(worst_wall_error, std::abs(sample.wall_seconds - expected_wall));
    ++rows;
  }
  const long allocated_while_recording = allocations_so_far() - allocated_after_first_row;

  EXPECT_EQ(rows, ticks);
  EXPECT_EQ(engine.summary().samples, ticks);
  EXPECT_EQ(engine.summary().skipped, 0u);
  EXPECT_EQ(engine.summary().missing, 0u);
  EXPECT_EQ(engine.summary().stopped_early, 0);
  // Reads the sample after next has returned its end, so this also needs that last call to leave
  // the final row in place. Ticks count from 0, hence ticks - 1.
  EXPECT_NEAR(sample.elapsed_seconds, static_cast<double>(ticks - 1) * interval, 1e-9);
  // The 50 µs of one wake-up plus 1 µs of slack. Were lateness carried from row to row, it would
  // reach 50 ms after a thousand rows.
  EXPECT_LT(worst_lateness, 51e-6);
  EXPECT_LT(worst_wall_error, 60e-6);
  EXPECT_EQ(allocated_while_recording, 0) << "memory taken per row";
}

INSTANTIATE_TEST_SUITE_P(Boxes, RecordingAtTheMeasuredShortest,
                         ::testing::Values(BoxSpeedCase{"AsTheLineModelSays", 0.0, 0.0},
                                           BoxSpeedCase{"BehindAnFtdiLatencyTimer", 0.016, 0.0},
                                           BoxSpeedCase{"TwentyMillisecondsLateAndUneven", 0.015, 0.010}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the measurement is for: at the line's model alone, a box that
// answers late overruns every scan.
TEST(RecordingSchedule, AtTheLineModelAloneABoxThatAnswersLateSkipsTicks) {
  FakeTiming timing;
  FakeBox box(timing);
  // With two channels, each scan takes 32 ms longer than the model reckons.
  box.extra_cost = [](double) { return 0.016; };
  Engine engine(plan_of({A0, B2}, shortest({A0, B2}), 20), box, timing);
  orphy_sample sample{};
  while (engine.next(sample) == ORPHY_OK) {
  }
  EXPECT_GT(engine.summary().skipped, 5u);
}

// A flag set to false names what breaks; the other stays true, so each case has one cause.
struct MeasureFailureCase {
  const char* name;
  bool port_present;
  bool answering;
  orphy_status expected;
};

class IntervalMeasurement : public ::testing::TestWithParam<MeasureFailureCase> {};

TEST_P(IntervalMeasurement, EndsAtTheFirstReadingThatFailsAndNamesIt) {
  const MeasureFailureCase& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  const double t0 = timing.now;
  // Every reading fails from the second scan on.
  box.port_present = [&](double now) { return c.port_present || now < t0 + 0.2; };
  box.answering = [&](double now) { return c.answering || now < t0 + 0.2; };
  const std::vector<orphy_channel> channels{A0, A3};
  // A failed measurement must leave interval_seconds at 0, so that no half-measured interval can
  // be taken for a result.
  MeasuredInterval measured;
  std::size_t failed = 99;
  EXPECT_EQ(measure_interval(box, timing, channels.data(), channels.size(), measured, failed), c.expected);
  EXPECT_EQ(failed, 0u) << "the first reading of the second scan";
  EXPECT_EQ(measured.interval_seconds, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Faults, IntervalMeasurement,
                         ::testing::Values(MeasureFailureCase{"PortLost", false, true, ORPHY_ERR_PORT_LOST},
                                           MeasureFailureCase{"BoxSilent", true, false, ORPHY_ERR_SILENT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two refusals differ: a channel the box does not have is ORPHY_ERR_REFUSED, an empty list is
// ORPHY_ERR_ARGUMENT.
TEST(IntervalMeasurement, RefusesWhatMinIntervalRefusesBeforeAnyReading) {
  FakeTiming timing;
  FakeBox box(timing);
  const orphy_channel missing{ORPHY_BINARY_INPUT, 6};
  MeasuredInterval measured;
  std::size_t failed = 0;
  EXPECT_EQ(measure_interval(box, timing, &missing, 1, measured, failed), ORPHY_ERR_REFUSED);
  EXPECT_EQ(measure_interval(box, timing, nullptr, 0, measured, failed), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(box.reads, 0);
}

TEST(IntervalMeasurement, TheMarginIsTheTimeBeyondThePausesPlusTenMillisecondsAReading) {
  struct Case {
    double slowest, pauses;
    std::size_t readings;
    double floor, interval;
  };
  // The interval is the slowest scan, plus its time beyond the pauses once more, plus 10 ms a
  // reading, but not less than the floor. First case: 241 + 41 + 20 = 302 ms. Second: 100.4 + 0.4
  // + 10 = 110.8 ms, under the floor of 112. In the last one nothing but the 16 readings' 10 ms
  // counts, which gives 160.
  for (const Case& c : {Case{0.241, 0.2, 2, 0.224, 0.302},    // 41 ms beyond: 41 ms more, and 20 ms
                        Case{0.1004, 0.1, 1, 0.112, 0.112},   // a box faster than the model: the floor
                        Case{0.2030, 0.2, 2, 0.150, 0.226},   // 3 ms beyond: 3 ms more, and 20 ms
                        Case{0.0, 0.0, 16, 0.0, 0.160}}) {
    EXPECT_DOUBLE_EQ(interval_from_scan(c.slowest, c.pauses, c.readings, c.floor), c.interval)
        << c.slowest << " s with " << c.pauses << " s of pauses";
  }
}

TEST(RecordingSchedule, UntilStoppedRunsPastAnyCountWithoutGrowthAndEndsOnTheStop) {
  FakeTiming timing;
  FakeBox box(timing);
  const std::vector<orphy_channel> channels{A0};
  const double infinity = std::numeric_limits<double>::infinity();
  // A count of 0 with an endless duration is how a recording until stopped is asked for.
  const orphy_record_options options{channels.data(), 1, 0.2, 0, infinity};
  Plan plan;
  ASSERT_EQ(make_plan(&options, plan), ORPHY_OK);
  Engine engine(std::move(plan), box, timing);
  EXPECT_EQ(engine.ticks(), 0u) << "a recording until stopped has no planned count";
  const double t0 = timing.now;
  // An hour on the fake clock, then the stop.
  timing.on_wait = [&](double deadline) {
    // Tick 18000 is due at 3600.0 s and still runs; the wait for 3600.2 s sets the stop. That
    // makes 18001 rows, tick 0 included. The limit lies half an interval from both deadlines, so
    // rounding cannot shift the count.
    if (deadline > t0 + 3600.1) timing.stop = true;
  };
  orphy_sample sample{};
  unsigned long rows = 0;
  long allocated_after_first_row = 0;
  while (engine.next(sample) == ORPHY_OK) {
    if (rows == 0) allocated_after_first_row = allocations_so_far();
    ASSERT_EQ(sample.tick, rows);
    ++rows;
  }
  EXPECT_EQ(allocations_so_far() - allocated_after_first_row, 0) << "memory taken per row";
  EXPECT_EQ(rows, 18001u);
  EXPECT_EQ(engine.summary().samples, rows);
  EXPECT_EQ(engine.summary().skipped, 0u);
  EXPECT_EQ(engine.summary().stopped_early, 1);
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
}

// Ticks delivered and ticks skipped add up to the eight planned in each case.
struct OverrunCase {
  const char* name;
  double overrun_in_intervals;  // extra time the scan of tick 3 takes, in intervals
  std::vector<unsigned long> ticks_delivered;
  unsigned long skipped;
};

class RecordingOverrun : public ::testing::TestWithParam<OverrunCase> {};

TEST_P(RecordingOverrun, TicksWhoseDeadlinePassedDuringTheScanAreSkippedNotMadeUp) {
  const OverrunCase& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  const double interval = 1.0;
  const double t0 = timing.now;
  box.extra_cost = [&](double start) {
    // With one channel a scan is one reading, so the start of the reading tells which tick it
    // belongs to. The comparison allows for rounding.
    const bool tick_3 = std::abs(start - (t0 + 3 * interval)) < 1e-9;
    // The normal reading time is taken off so that the whole scan lasts exactly the given number
    // of intervals.
    return tick_3 ? c.overrun_in_intervals * interval - reading_seconds(A0) : 0.0;
  };
  Engine engine(plan_of({A0}, interval, 8), box, timing);
  std::vector<unsigned long> delivered;
  orphy_sample sample{};
  while (engine.next(sample) == ORPHY_OK) {
    delivered.push_back(sample.tick);
    EXPECT_NEAR(sample.elapsed_seconds, static_cast<double>(sample.tick) * interval, 1e-12);
    EXPECT_NEAR(sample.lateness_seconds, 0.0, 1e-9) << "a kept tick starts on its deadline";
  }
  EXPECT_EQ(delivered, c.ticks_delivered);
  EXPECT_EQ(engine.summary().skipped, c.skipped);
  EXPECT_EQ(engine.summary().samples, 8 - c.skipped);
}

// Tick 3 starts at 3 s. A scan of 1.5 intervals ends at 4.5 s, so tick 4 is lost and tick 5 is
// next; one of 3.5 ends at 6.5 s and loses 4, 5 and 6. The last case ends at 12 s, past the whole
// plan, and the four ticks left still count as skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingOverrun,
    ::testing::Values(OverrunCase{"EndsJustBeforeTheNextDeadline", 0.999, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
                      OverrunCase{"HalfAnIntervalOver", 1.5, {0, 1, 2, 3, 5, 6, 7}, 1},
                      OverrunCase{"TwoAndAHalfIntervals", 3.5, {0, 1, 2, 3, 7}, 3},
                      OverrunCase{"PastTheLastTick", 9.0, {0, 1, 2, 3}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingSchedule, TheScheduleStartsAtTheFirstCallNotWhenTheEngineWasMade) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(plan_of({A0}, 0.5, 3), box, timing);
  timing.now += 0.2;  // the caller set up its files after starting
  const double first_call = timing.now;
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(sample.tick, 0u);
  EXPECT_NEAR(sample.lateness_seconds, 0.0, 1e-12);
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(sample.tick, 1u);
  // Tick 1 is due half a second after the first call, at 1000.7 s and not at 1000.5 s.
  EXPECT_NEAR(sample.wall_seconds - timing.wall_offset, first_call + 0.5, 1e-6);
}

TEST(RecordingSchedule, ACallerSlowerThanTheIntervalSeesTicksSkippedAndCounted) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(plan_of({A0}, 0.2, 20), box, timing);
  orphy_sample sample{};
  std::vector<unsigned long> delivered;
  while (engine.next(sample) == ORPHY_OK) {
    delivered.push_back(sample.tick);
    // 0.25 s is longer than the whole interval, so the next deadline has passed by the time next
    // is called again.
    timing.now += 0.25;  // writing the row takes longer than what is left
  }
  const orphy_record_summary summary = engine.summary();
  EXPECT_EQ(summary.samples + summary.skipped, 20u);
  EXPECT_GT(summary.skipped, 0u);
  for (std::size_t i = 1; i < delivered.size(); ++i) EXPECT_GT(delivered[i], delivered[i - 1]);
}

TEST(RecordingSchedule, ValuesAndStatusesCoverEveryChannelInOrder) {
  FakeTiming timing;
  FakeBox box(timing);
  // Out of numerical order on purpose of the check: sorted channels would put the values in other
  // places. The fake box gives values whose whole part is the channel number, which shows whose
  // reading sits where.
  Engine engine(plan_of({A3, A0, B2}, 1.0, 2), box, timing);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  ASSERT_EQ(sample.channel_count, 3u);
  EXPECT_EQ(std::floor(sample.values[0]), 3.0);
  EXPECT_EQ(std::floor(sample.values[1]), 0.0);
  EXPECT_EQ(std::floor(sample.values[2]), 2.0);
  EXPECT_EQ(box.reads, 3);
}

}  // namespace
}  // namespace orphy::recording::testing
