// The Recording calls of orphy.h as a host program meets them: the real
// library against orphy-box.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace {

using orphy::box_tests::RunningBox;
using Steady = std::chrono::steady_clock;

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

// Opens the box for one test and closes it when the scope ends. The member defaults are set before
// the constructor body runs, so a failed open is seen in status, and the null check skips the
// close if no box was handed out.
struct OpenBox {
  explicit OpenBox(const RunningBox& running) { status = orphy_open(running.link().c_str(), &box); }
  ~OpenBox() {
    if (box) orphy_close(box);
  }
  orphy_box* box = nullptr;
  orphy_status status = ORPHY_ERR_CLOSED;
};

// The options borrow the vector's storage, so the vector has to outlive them and must not grow
// while they are in use. The zero duration leaves the length to samples.
orphy_record_options options_of(const std::vector<orphy_channel>& channels, double interval, unsigned long samples) {
  return orphy_record_options{channels.data(), channels.size(), interval, samples, 0.0};
}

// Goes through the refusals of the start, next and stop calls on a box that is open and ready, so
// that an empty transcript at the end shows the refusals themselves kept the line quiet.
TEST(RecordApi, RefusesBeforeAnythingIsSent) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{A0, B2};
  double shortest = 0;
  ASSERT_EQ(orphy_record_min_interval(channels.data(), channels.size(), &shortest), ORPHY_OK);
  EXPECT_DOUBLE_EQ(shortest, 0.223);

  // Any non-null value will do, as it is never followed: the refused start must overwrite it with
  // null.
  orphy_recording* recording = reinterpret_cast<orphy_recording*>(&shortest);
  orphy_record_options options = options_of(channels, 0.222, 5);
  EXPECT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_ERR_INTERVAL_TOO_SHORT);
  EXPECT_EQ(recording, nullptr);
  // No samples and no duration: a recording without a length.
  options = options_of(channels, 1.0, 0);
  EXPECT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_ERR_ARGUMENT);
  options = options_of(channels, 1.0, 5);
  EXPECT_EQ(orphy_record_start(nullptr, &options, &recording), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_record_start(open.box, &options, nullptr), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_record_next(nullptr, nullptr), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_record_stop(nullptr), ORPHY_ERR_ARGUMENT);
  orphy_record_free(nullptr);
  // Has to come after all the refused calls, because it speaks for them together.
  EXPECT_EQ(running.transcript(), "");
}

// Reads a short recording to its planned end and checks rows and summary against each other. A
// busy machine may skip a tick, so the test does not ask for four rows, only that rows and skipped
// ticks add up to four.
TEST(RecordApi, RowsComeOnTheScheduleThenItStops) {
  RunningBox running({"--analog", "0=128", "--binary", "2=1"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{A0, B2};
  const orphy_record_options options = options_of(channels, 0.3, 4);
  orphy_recording* recording = nullptr;
  ASSERT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_OK);
  unsigned long ticks = 0;
  ASSERT_EQ(orphy_record_ticks(recording, &ticks), ORPHY_OK);
  EXPECT_EQ(ticks, 4u);
  orphy_sample sample{};
  std::vector<double> walls;
  // The loop ends on the first status other than OK; the call after it shows that the end is
  // lasting.
  while (orphy_record_next(recording, &sample) == ORPHY_OK) {
    ASSERT_EQ(sample.channel_count, 2u);
    EXPECT_EQ(sample.statuses[0], ORPHY_OK);
    // The box is set to 128 of 255 steps on a 5 V scale, about 2.51 V.
    EXPECT_DOUBLE_EQ(sample.values[0], 128 * 5.0 / 255);
    EXPECT_EQ(sample.values[1], 1.0);
    // Elapsed time is the tick's place on the schedule, not a measured time: tick 2 says 0.6 s
    // even if its reading began a little late.
    EXPECT_DOUBLE_EQ(sample.elapsed_seconds, 0.3 * static_cast<double>(sample.tick));
    walls.push_back(sample.wall_seconds);
  }
  EXPECT_EQ(orphy_record_next(recording, &sample), ORPHY_ERR_STOPPED);
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record_get_summary(recording, &summary), ORPHY_OK);
  orphy_record_free(recording);
  // Each planned tick ends up either as a sample or as skipped.
  EXPECT_EQ(summary.samples + summary.skipped, 4u);
  EXPECT_EQ(summary.missing, 0u);
  // Reaching the planned count is not an early stop.
  EXPECT_EQ(summary.stopped_early, 0);
  ASSERT_GE(walls.size(), 2u);
  EXPECT_GT(walls.front(), 1.7e9) << "seconds since 1970";
}

// One thread waits in orphy_record_next() while another stops the recording. The long interval
// makes the two outcomes easy to tell apart: woken by the stop within moments, or still waiting
// for a tick 30 s away.
TEST(RecordApi, AStopFromAnotherThreadEndsAWaitingNextAtOnce) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = options_of(channels, 30.0, 100);
  orphy_recording* recording = nullptr;
  ASSERT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_OK);
  orphy_sample sample{};
  // The first row is due at the start, so this takes it at once and leaves the next call with the
  // long wait.
  ASSERT_EQ(orphy_record_next(recording, &sample), ORPHY_OK);
  // The pause gives the main thread time to get into its wait before the stop arrives.
  std::thread stopper([recording] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    orphy_record_stop(recording);
  });
  const auto waited_from = Steady::now();
  EXPECT_EQ(orphy_record_next(recording, &sample), ORPHY_ERR_STOPPED);
  stopper.join();
  // Far above the 100 ms expected, to allow for a loaded machine, yet well below the 30 s of a
  // wait that was not ended.
  EXPECT_LT(std::chrono::duration<double>(Steady::now() - waited_from).count(), 10.0)
      << "the 30 s wait ran on";
  orphy_record_summary summary{};
  orphy_record_get_summary(recording, &summary);
  EXPECT_EQ(summary.samples, 1u);
  EXPECT_EQ(summary.stopped_early, 1);
  orphy_record_free(recording);
}

TEST(RecordApi, TheCallbackFormStopsWhenTheCallbackSaysSo) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = options_of(channels, 0.2, 50);
  struct Seen {
    std::vector<unsigned long> ticks;
  } seen;
  // A lambda without captures turns into the plain function pointer the C call takes, so its state
  // travels through the user pointer.
  const auto on_sample = [](const orphy_sample* sample, void* user) -> int {
    auto* s = static_cast<Seen*>(user);
    s->ticks.push_back(sample->tick);
    // Non-zero asks for the stop. The row that brought it still counts, hence three samples.
    return s->ticks.size() == 3 ? 1 : 0;
  };
  orphy_record_summary summary{};
  // A stop asked for by the callback is a success; only stopped_early in the summary tells it from
  // a full run of 50.
  ASSERT_EQ(orphy_record(open.box, &options, on_sample, &seen, &summary), ORPHY_OK);
  EXPECT_EQ(seen.ticks.size(), 3u);
  EXPECT_EQ(summary.samples, 3u);
  EXPECT_EQ(summary.stopped_early, 1);
  EXPECT_EQ(orphy_record(open.box, &options, nullptr, nullptr, nullptr), ORPHY_ERR_ARGUMENT);
}

// At the measured interval a loaded machine can stall a scan past the margin
// and skip a tick or two, counted; an interval shorter than a scan would skip
// about every other tick.
TEST(RecordApi, MeasuresTheShortestIntervalOnABoxThatAnswersLateAndKeepsToIt) {
  RunningBox running({"--analog", "0=128", "--binary", "2=1", "--delay", "20"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{A0, B2};
  double interval = 0;
  double slowest = 0;
  ASSERT_EQ(orphy_record_measure_interval(open.box, channels.data(), channels.size(), &interval, &slowest), ORPHY_OK);
  // Filled beforehand, so that the zero length below comes from the library: a measurement that
  // succeeds leaves no error text.
  char text[64] = "left over";
  EXPECT_EQ(orphy_last_error(text, sizeof text), 0u);
  // Each reading takes at least 0.1 + 0.02 s, so two take 0.24 s before the bytes on the line are
  // counted.
  EXPECT_GE(slowest, 0.240) << "two 0.1 s pauses, each reply 20 ms late";
  // The interval offered must hold the slowest scan seen and at least 4 ms to spare.
  EXPECT_GE(interval, slowest + 0.004);
  constexpr unsigned long ticks = 12;
  orphy_record_options options = options_of(channels, interval, ticks);
  struct Seen {
    double interval;
    std::vector<unsigned long> ticks;
    std::vector<double> off_the_grid;
  } seen{interval, {}, {}};
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record(
                open.box, &options,
                [](const orphy_sample* sample, void* user) {
                  auto& s = *static_cast<Seen*>(user);
                  s.ticks.push_back(sample->tick);
                  const double due = s.interval * static_cast<double>(sample->tick);
                  // Collected instead of checked on the spot, so one run shows whether any row
                  // left the schedule. The tolerance only covers rounding in the product.
                  if (std::abs(sample->elapsed_seconds - due) > 1e-9) s.off_the_grid.push_back(sample->elapsed_seconds);
                  return 0;
                },
                &seen, &summary),
            ORPHY_OK);
  EXPECT_EQ(summary.samples, seen.ticks.size());
  EXPECT_EQ(summary.samples + summary.skipped, ticks);
  EXPECT_LE(summary.skipped, 2u) << "the interval does not hold a scan";
  EXPECT_EQ(summary.missing, 0u);
  // The message is built only when the check fails, and then the vector has a first element.
  EXPECT_TRUE(seen.off_the_grid.empty()) << seen.off_the_grid.front();
  // Skips may leave gaps, but no tick may come twice or out of order.
  for (std::size_t i = 1; i < seen.ticks.size(); ++i) EXPECT_GT(seen.ticks[i], seen.ticks[i - 1]);
}

// The box never replies, so a call that gets past the argument checks ends in ORPHY_ERR_SILENT.
// Bad arguments and the missing input 6 have to be refused earlier, with nothing sent.
TEST(RecordApi, MeasuringRefusesBadArgumentsAndNamesTheChannelThatFails) {
  RunningBox running({"--misbehave", "silent"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{B2};
  // No measured interval is negative, so finding -1 at the end proves that a failure leaves the
  // caller's value alone.
  double interval = -1;
  EXPECT_EQ(orphy_record_measure_interval(nullptr, channels.data(), 1, &interval, nullptr), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_record_measure_interval(open.box, channels.data(), 1, nullptr, nullptr), ORPHY_ERR_ARGUMENT);
  const orphy_channel b6{ORPHY_BINARY_INPUT, 6};
  EXPECT_EQ(orphy_record_measure_interval(open.box, &b6, 1, &interval, nullptr), ORPHY_ERR_REFUSED);
  // Belongs before the next call, which has to ask the box to find it silent.
  EXPECT_EQ(running.transcript(), "");
  EXPECT_EQ(orphy_record_measure_interval(open.box, channels.data(), 1, &interval, nullptr), ORPHY_ERR_SILENT);
  EXPECT_EQ(interval, -1) << "written on failure";
  char text[128];
  orphy_last_error(text, sizeof text);
  // The text names the task, then the channel, then the reason.
  EXPECT_STREQ(text, "measuring the interval: B2: box silent");
}

TEST(RecordApi, AnInfiniteDurationRecordsUntilTheCallbackStopsIt) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  const std::vector<orphy_channel> channels{A0};
  orphy_record_options options = options_of(channels, 0.15, 0);
  // Infinity stands for no planned end. It works only with samples at zero, as options_of() was
  // told above.
  options.duration_seconds = HUGE_VAL;
  orphy_recording* recording = nullptr;
  ASSERT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_OK);
  // Starts at a value other than the expected zero, so the zero must have been written by the
  // call.
  unsigned long ticks = 99;
  EXPECT_EQ(orphy_record_ticks(recording, &ticks), ORPHY_OK);
  EXPECT_EQ(ticks, 0u) << "no planned count";
  // Freed without a row taken; the same box must then be ready for the callback form.
  orphy_record_free(recording);
  unsigned long rows = 0;
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record(
                open.box, &options,
                // Counted by rows, not ticks: a loaded machine may skip one.
                [](const orphy_sample*, void* seen) {
                  unsigned long& count = *static_cast<unsigned long*>(seen);
                  return ++count == 10 ? 1 : 0;
                },
                &rows, &summary),
            ORPHY_OK);
  EXPECT_EQ(rows, 10u);
  EXPECT_EQ(summary.samples, 10u);
  EXPECT_EQ(summary.stopped_early, 1);
}

}  // namespace
