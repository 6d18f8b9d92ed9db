// A lost port, a silent box and a stop, on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/recording/record_plan.h"
#include "lib/recording/recording_engine.h"
#include "tests/recording/fake_recording.h"

namespace orphy::recording::testing {
namespace {

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel A1{ORPHY_ANALOG_VOLTS, 1};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

struct Row {
  unsigned long tick;
  double started;  // monotonic, from the wall time
  std::vector<orphy_status> statuses;
};

std::vector<Row> record_all(Engine& engine, FakeTiming& timing) {
  std::vector<Row> rows;
  orphy_sample sample{};
  while (engine.next(sample) == ORPHY_OK)
    rows.push_back({sample.tick, sample.wall_seconds - timing.wall_offset,
                    std::vector<orphy_status>(sample.statuses, sample.statuses + sample.channel_count)});
  return rows;
}

TEST(RecordingGaps, APulledCableGivesEmptyRowsUntriedAndReopensEveryHalfSecondUntilItIsBack) {
  FakeTiming timing;
  FakeBox box(timing);
  const double t0 = timing.now;
  const double pulled = t0 + 2.5;
  const double back = t0 + 6.2;
  box.port_present = [&](double now) { return now < pulled || now >= back; };
  Engine engine(Plan{{A0, A1, B2}, 1.0, 10}, box, timing);
  std::vector<int> reads_before_row;
  std::vector<Row> rows;
  orphy_sample sample{};
  while (true) {
    const int reads = box.reads;
    if (engine.next(sample) != ORPHY_OK) break;
    reads_before_row.push_back(box.reads - reads);
    rows.push_back({sample.tick, 0, std::vector<orphy_status>(sample.statuses, sample.statuses + 3)});
  }

  ASSERT_EQ(rows.size(), 10u);  // the schedule goes on through the gap
  const std::vector<orphy_status> ok(3, ORPHY_OK);
  const std::vector<orphy_status> lost(3, ORPHY_ERR_PORT_LOST);
  for (unsigned long k : {0ul, 1ul, 2ul, 7ul, 8ul, 9ul}) EXPECT_EQ(rows[k].statuses, ok) << "tick " << k;
  for (unsigned long k : {3ul, 4ul, 5ul, 6ul}) EXPECT_EQ(rows[k].statuses, lost) << "tick " << k;
  // Tick 3 found the port gone on its first reading; later ticks try nothing.
  EXPECT_EQ(reads_before_row[3], 1);
  for (unsigned long k : {4ul, 5ul, 6ul}) EXPECT_EQ(reads_before_row[k], 0) << "tick " << k;
  EXPECT_EQ(engine.summary().missing, 4u);

  // The first attempt at once, then one every 0.5 s, the last one the first after the return.
  ASSERT_GE(box.reopen_times.size(), 2u);
  EXPECT_NEAR(box.reopen_times.front(), t0 + 3.0, 0.001);
  for (std::size_t i = 1; i < box.reopen_times.size(); ++i)
    EXPECT_NEAR(box.reopen_times[i] - box.reopen_times[i - 1], reopen_period_seconds, 1e-6);
  EXPECT_GE(box.reopen_times.back(), back);
  EXPECT_LT(box.reopen_times.back(), back + reopen_period_seconds);
}

TEST(RecordingGaps, APortThatNeverComesBackLetsTheRecordingRunItsCourse) {
  FakeTiming timing;
  FakeBox box(timing);
  const double t0 = timing.now;
  box.port_present = [&](double now) { return now < t0 + 1.0; };
  Engine engine(Plan{{A0}, 0.25, 40}, box, timing);
  const std::vector<Row> rows = record_all(engine, timing);
  EXPECT_EQ(rows.size(), 40u);
  EXPECT_EQ(engine.summary().samples, 40u);
  EXPECT_EQ(engine.summary().missing, 36u);
  EXPECT_EQ(engine.summary().skipped, 0u);
  EXPECT_EQ(engine.summary().stopped_early, 0);
  // Rows stay on their deadlines through the reopen attempts.
  for (const Row& row : rows) EXPECT_NEAR(row.started, t0 + 0.25 * static_cast<double>(row.tick), 1e-9);
}

TEST(RecordingGaps, ASilentBoxCostsOneReplyLimitPerRowThenIsTriedAgain) {
  FakeTiming timing;
  FakeBox box(timing);
  const double t0 = timing.now;
  box.answering = [&](double now) { return now < t0 + 1.0 || now >= t0 + 4.0; };
  Engine engine(Plan{{A0, A1}, 0.5, 12}, box, timing);
  const std::vector<Row> rows = record_all(engine, timing);
  const std::vector<orphy_status> silent(2, ORPHY_ERR_SILENT);
  std::vector<unsigned long> silent_ticks;
  for (const Row& row : rows) {
    if (row.statuses == silent) silent_ticks.push_back(row.tick);
  }
  // Each silent row takes 1.1 s: ticks 2, 5 fail and the ticks under them are skipped.
  EXPECT_EQ(silent_ticks, (std::vector<unsigned long>{2, 5}));
  EXPECT_EQ(engine.summary().skipped, 4u);
  EXPECT_EQ(rows.back().statuses, std::vector<orphy_status>(2, ORPHY_OK));
}

TEST(RecordingGaps, AReadingThatFailsAloneLeavesTheRestOfTheRowAndTheLine) {
  struct BadSecondChannel final : Line {
    orphy_status read(const orphy_channel& channel, double& value) override {
      value = 1.5;
      return channel.number == 1 ? ORPHY_ERR_BAD_REPLY : ORPHY_OK;
    }
    orphy_status reopen() override {
      ++reopens;
      return ORPHY_OK;
    }
    int reopens = 0;
  } line;
  FakeTiming timing;
  Engine engine(Plan{{A0, A1, B2}, 1.0, 3}, line, timing);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(sample.statuses[0], ORPHY_OK);
  EXPECT_EQ(sample.statuses[1], ORPHY_ERR_BAD_REPLY);
  EXPECT_TRUE(std::isnan(sample.values[1])) << "no value dressed as a measurement";
  EXPECT_EQ(sample.statuses[2], ORPHY_OK);
  EXPECT_EQ(sample.values[2], 1.5);
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(line.reopens, 0);
}

TEST(RecordingStop, AStopDuringTheWaitEndsItAtOnce) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, 60.0, 1000}, box, timing);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  timing.on_wait = [&](double) { timing.stop = true; };
  const double before = timing.now;
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
  EXPECT_EQ(timing.now, before) << "the wait did not run to its deadline";
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
  EXPECT_EQ(engine.summary().samples, 1u);
  EXPECT_EQ(engine.summary().stopped_early, 1);
}

TEST(RecordingStop, AStopDuringAScanFinishesItsRowFirst) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0, A1, B2}, 1.0, 10}, box, timing);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  box.on_read = [&] { timing.stop = true; };
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(box.reads, 6);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sample.statuses[i], ORPHY_OK);
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
  EXPECT_EQ(engine.summary().samples, 2u);
  EXPECT_EQ(engine.summary().stopped_early, 1);
}

TEST(RecordingStop, AStopWhileThePortIsLostEndsTheReopenWaits) {
  FakeTiming timing;
  FakeBox box(timing);
  box.port_present = [](double) { return false; };
  Engine engine(Plan{{A0}, 10.0, 100}, box, timing);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  int waits = 0;
  timing.on_wait = [&](double) { timing.stop = ++waits == 3; };
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
  EXPECT_EQ(box.reopen_times.size(), 3u);
}

TEST(RecordingStop, ARecordingThatRanItsCourseIsNotStoppedEarly) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, 1.0, 2}, box, timing);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  timing.stop = true;
  EXPECT_EQ(engine.next(sample), ORPHY_ERR_STOPPED);
  EXPECT_EQ(engine.summary().stopped_early, 0);
}

// A box closed under the recording: mid-row, or while the port is lost and
// only reopens are tried. Either way the recording ends there with
// ORPHY_ERR_CLOSED, with no row of empty cells after the last real one.
TEST(RecordingClosed, EndsWithClosedMidRowOrDuringAnOutage) {
  struct Case {
    const char* name;
    double closed_after;   // seconds after t0
    double pulled_after;   // the port lost from then on (never: 1e9)
    std::size_t rows;      // rows delivered before the end
  };
  const std::vector<Case> cases{
      {"mid-row", 2.15, 1e9, 2},     // tick 2's second reading finds it closed
      {"outage", 2.3, 1.5, 2},       // lost at tick 2 (a row of lost cells), closed before the reopen at 2.5 s
  };
  for (const Case& c : cases) {
    FakeTiming timing;
    FakeBox box(timing);
    box.closed_from = timing.now + c.closed_after;
    const double pulled = timing.now + c.pulled_after;
    box.port_present = [&](double now) { return now < pulled; };
    Engine engine(Plan{{A0, A1, B2}, 1.0, 100}, box, timing);
    const std::vector<Row> rows = record_all(engine, timing);
    orphy_sample sample{};
    EXPECT_EQ(engine.next(sample), ORPHY_ERR_CLOSED) << c.name;
    // Delivered rows hold readings, or the outage's reason; never the close.
    for (const Row& row : rows)
      for (const orphy_status status : row.statuses) EXPECT_NE(status, ORPHY_ERR_CLOSED) << c.name;
    const std::size_t expected = c.pulled_after < 1e9 ? c.rows + 1 : c.rows;
    EXPECT_EQ(rows.size(), expected) << c.name;
    EXPECT_LT(timing.now, box.closed_from + 1.0) << c.name << ": it ran on after the close";
    EXPECT_EQ(engine.summary().stopped_early, 1) << c.name;
  }
}

}  // namespace
}  // namespace orphy::recording::testing
