// The schedule on the fake clock: absolute deadlines, no drift over hours,
// no memory growth, overrunning scans skip ticks without making them up.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/recording/record_plan.h"
#include "lib/recording/recording_engine.h"
#include "tests/recording/allocation_count.h"
#include "tests/recording/fake_recording.h"

namespace orphy::recording::testing {
namespace {

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel A3{ORPHY_ANALOG_VOLTS, 3};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

double shortest(std::vector<orphy_channel> channels) {
  double seconds = 0;
  EXPECT_EQ(min_interval(channels.data(), channels.size(), seconds), ORPHY_OK);
  return seconds;
}

Plan plan_of(std::vector<orphy_channel> channels, double interval, unsigned long ticks) {
  return Plan{std::move(channels), interval, ticks};
}

TEST(RecordingSchedule, TenHoursAtTheShortestIntervalKeepEveryTickWithoutDriftOrGrowth) {
  FakeTiming timing;
  timing.wake_latency = 50e-6;  // a real wake-up is a little late; it must not add up
  FakeBox box(timing);
  const double interval = shortest({A0, B2});
  const unsigned long ticks = ticks_within(10 * 3600.0, interval);
  ASSERT_GT(ticks, 150000u);
  Engine engine(plan_of({A0, B2}, interval, ticks), box, timing);
  const double t0 = timing.now;

  orphy_sample sample{};
  unsigned long rows = 0;
  double worst_lateness = 0;
  double worst_wall_error = 0;
  long allocated_after_first_row = 0;
  while (engine.next(sample) == ORPHY_OK) {
    if (rows == 0) allocated_after_first_row = allocations_so_far();
    ASSERT_EQ(sample.tick, rows);
    ASSERT_EQ(sample.statuses[0], ORPHY_OK);
    ASSERT_EQ(sample.statuses[1], ORPHY_OK);
    worst_lateness = std::max(worst_lateness, sample.lateness_seconds);
    // The scan started on its absolute deadline, whatever came before.
    const double expected_wall = timing.wall_offset + t0 + static_cast<double>(sample.tick) * interval;
    worst_wall_error = std::max(worst_wall_error, std::abs(sample.wall_seconds - expected_wall));
    ++rows;
  }
  const long allocated_while_recording = allocations_so_far() - allocated_after_first_row;

  EXPECT_EQ(rows, ticks);
  EXPECT_EQ(engine.summary().samples, ticks);
  EXPECT_EQ(engine.summary().skipped, 0u);
  EXPECT_EQ(engine.summary().missing, 0u);
  EXPECT_EQ(engine.summary().stopped_early, 0);
  EXPECT_NEAR(sample.elapsed_seconds, static_cast<double>(ticks - 1) * interval, 1e-9);
  EXPECT_LT(worst_lateness, 51e-6);
  EXPECT_LT(worst_wall_error, 60e-6);
  EXPECT_EQ(allocated_while_recording, 0) << "memory taken per row";
}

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
    const bool tick_3 = std::abs(start - (t0 + 3 * interval)) < 1e-9;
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
