// Recording handles at their edges, through the header against orphy-box:
// a stop racing a free (from a thread and from a signal handler), handles
// used after their free, a box closed under a recording, and the last error
// of a refused start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace {

using orphy::box_tests::RunningBox;

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};

// The first call only asks for the length. The buffer gets one character more for the closing
// zero, which is dropped again, so no error gives an empty string.
std::string last_error() {
  std::string text(orphy_last_error(nullptr, 0) + 1, '\0');
  orphy_last_error(text.data(), text.size());
  text.pop_back();
  return text;
}

struct OpenBox {
  explicit OpenBox(const RunningBox& running) { status = orphy_open(running.link().c_str(), &box); }
  // Closes without a check, so after a failed open the call may get the null that box started
  // with.
  ~OpenBox() { orphy_close(box); }
  orphy_box* box = nullptr;
  orphy_status status = ORPHY_ERR_CLOSED;
};

// The channel pointer is borrowed: the vector must stay alive and unchanged while the options are
// used.
orphy_record_options every(const std::vector<orphy_channel>& channels, double interval, unsigned long samples) {
  return orphy_record_options{channels.data(), channels.size(), interval, samples, 0.0};
}

// Frees one recording, starts another on the same box, and then uses the old handle in every way
// the tests know. The calls must say ORPHY_ERR_CLOSED, and the later recording must still give its
// one row and end as planned.
TEST(RecordHandles, AFreedHandleIsRefusedAndItsStopReachesNoLaterRecording) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK) << last_error();
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = every(channels, 0.2, 1);
  orphy_recording* old = nullptr;
  ASSERT_EQ(orphy_record_start(open.box, &options, &old), ORPHY_OK) << last_error();
  orphy_record_free(old);

  orphy_recording* later = nullptr;
  ASSERT_EQ(orphy_record_start(open.box, &options, &later), ORPHY_OK) << last_error();
  // If the handle value came back for the new recording, a late stop meant for the old one would
  // end it.
  EXPECT_NE(later, old);
  orphy_sample sample{};
  orphy_record_summary summary{};
  unsigned long ticks = 0;
  EXPECT_EQ(orphy_record_stop(old), ORPHY_ERR_CLOSED);
  EXPECT_EQ(orphy_record_next(old, &sample), ORPHY_ERR_CLOSED);
  // Read straight after the failed call, before another call replaces the text.
  EXPECT_NE(last_error().find("freed"), std::string::npos) << last_error();
  EXPECT_EQ(orphy_record_get_summary(old, &summary), ORPHY_ERR_CLOSED);
  EXPECT_EQ(orphy_record_ticks(old, &ticks), ORPHY_ERR_CLOSED);
  // A second free gives no status; that it did no harm shows in the later recording, which still
  // runs below.
  orphy_record_free(old);
  // A box handle is no recording handle.
  EXPECT_EQ(orphy_record_stop(reinterpret_cast<orphy_recording*>(open.box)), ORPHY_ERR_CLOSED);

  // The old handle's stop did not end the recording that took its place.
  EXPECT_EQ(orphy_record_next(later, &sample), ORPHY_OK) << last_error();
  // One sample was planned, so the second call meets the regular end.
  EXPECT_EQ(orphy_record_next(later, &sample), ORPHY_ERR_STOPPED);
  ASSERT_EQ(orphy_record_get_summary(later, &summary), ORPHY_OK);
  // Had the old handle's stop got through, this would be 1.
  EXPECT_EQ(summary.stopped_early, 0);
  orphy_record_free(later);
}

// One thread stops whatever handle was last stored while the main thread starts and frees
// recordings. No row is ever read, so the rounds are quick and differ only in where the stop
// falls: before, during or after the free.
TEST(RecordHandles, AStopFromAnotherThreadRacingTheFreeTouchesNoFreedMemory) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK) << last_error();
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = every(channels, 10.0, 100);
  // Null until the first round, so the stopper's early calls are refused and not counted.
  std::atomic<orphy_recording*> target{nullptr};
  std::atomic<bool> done{false};
  std::atomic<long> stops_taken{0};
  std::thread stopper([&] {
    while (!done.load())
      if (orphy_record_stop(target.load()) == ORPHY_OK) stops_taken.fetch_add(1);
  });
  for (int round = 0; round < 2000; ++round) {
    orphy_recording* recording = nullptr;
    ASSERT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_OK) << last_error();
    // The freed handle stays here until the next round stores a new one, so the stopper keeps
    // using it after the free.
    target.store(recording);
    // Every second round gives the stopper a chance to reach a live recording; the others free at
    // once, for a tighter race.
    if (round % 2 == 0) std::this_thread::yield();
    orphy_record_free(recording);
  }
  // Must come before the join, since the stopper loops until it sees this.
  done.store(true);
  stopper.join();
  // Not a count to reach: only that the racing stops did land on live recordings.
  EXPECT_GT(stops_taken.load(), 0);
}

// Globals, because a signal handler gets no user pointer. Atomics, because the handler can break
// in between any two steps of the test; this relies on them being lock-free.
std::atomic<orphy_recording*> signal_target{nullptr};
std::atomic<long> signal_stops{0};

// Runs on top of whatever the interrupted thread was doing, even inside a start or a free. A stop
// that waited for a lock held by that same thread would never return.
extern "C" void stop_from_handler(int) {
  if (orphy_record_stop(signal_target.load()) == ORPHY_OK) signal_stops.fetch_add(1);
}

TEST(RecordHandles, AStopFromASignalHandlerRacingTheFreeTouchesNoFreedMemory) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK) << last_error();
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = every(channels, 10.0, 100);
  struct sigaction action {};
  action.sa_handler = stop_from_handler;
  sigemptyset(&action.sa_mask);
  // Lets system calls that can be restarted go on after the signal instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  // Seconds and microseconds: the first signal after 50 microseconds, then one every 50.
  const itimerval often{{0, 50}, {0, 50}};
  setitimer(ITIMER_REAL, &often, nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  int rounds = 0;
  // Runs for half a second, and longer if no stop has yet hit a live recording, which the last
  // check needs. The cap on rounds keeps that from going on forever.
  while (std::chrono::steady_clock::now() < until || signal_stops.load() == 0) {
    orphy_recording* recording = nullptr;
    ASSERT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_OK) << last_error();
    // The window for a counted stop is short: from this store until the free takes the handle
    // away.
    signal_target.store(recording);
    orphy_record_free(recording);
    if (++rounds > 2000000) break;
  }
  const itimerval off{};
  // The timer goes off before the old handler comes back, because the default action of SIGALRM
  // ends the process.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GT(signal_stops.load(), 0);
}

// A free has to wake a call that is waiting on the same recording, and that call reports
// ORPHY_ERR_STOPPED. A call made after the free would get ORPHY_ERR_CLOSED instead, so the order
// of the two threads matters here.
TEST(RecordHandles, AFreeWhileNextWaitsOnAnotherThreadEndsThatNext) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK) << last_error();
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = every(channels, 30.0, 10);
  orphy_recording* recording = nullptr;
  ASSERT_EQ(orphy_record_start(open.box, &options, &recording), ORPHY_OK) << last_error();
  orphy_sample sample{};
  // Takes the row due at the start, so the other thread's call has about 30 s to wait.
  ASSERT_EQ(orphy_record_next(recording, &sample), ORPHY_OK) << last_error();
  std::atomic<orphy_status> waited{ORPHY_OK};
  std::thread waiter([&] {
    // The waiter has a sample of its own, so the two threads share no row.
    orphy_sample second{};
    waited.store(orphy_record_next(recording, &second));
  });
  // Time for the waiter to get into its wait before the free.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  orphy_record_free(recording);
  waiter.join();
  EXPECT_EQ(waited.load(), ORPHY_ERR_STOPPED);
}

// A box closed under a recording: by another thread while next waits, and
// in the middle of a scan of many channels.
struct ClosedCase {
  const char* name;
  double interval;
  // Counted from about the moment the last orphy_record_next() call begins.
  int close_after_ms;
  unsigned long rows_before;  // rows delivered before the close
};

class BoxClosedUnderARecording : public ::testing::TestWithParam<ClosedCase> {};

// The box is closed from a second thread, so it is held as a plain pointer here: OpenBox would
// close it once more at the end of the scope.
TEST_P(BoxClosedUnderARecording, EndsItWithClosedNotWithEmptyRows) {
  const ClosedCase& c = GetParam();
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  orphy_box* box = nullptr;
  ASSERT_EQ(orphy_open(running.link().c_str(), &box), ORPHY_OK) << last_error();
  // Sixteen readings take about 1.77 s, long enough for a close to fall inside the scan.
  const std::vector<orphy_channel> channels(16, A0);
  const orphy_record_options options = every(channels, c.interval, 1000);
  orphy_recording* recording = nullptr;
  ASSERT_EQ(orphy_record_start(box, &options, &recording), ORPHY_OK) << last_error();
  orphy_sample sample{};
  for (unsigned long row = 0; row < c.rows_before; ++row)
    ASSERT_EQ(orphy_record_next(recording, &sample), ORPHY_OK) << last_error();
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(c.close_after_ms));
    orphy_close(box);
  });
  const orphy_status ended = orphy_record_next(recording, &sample);
  closer.join();
  EXPECT_EQ(ended, ORPHY_ERR_CLOSED) << orphy_status_text(ended);
  EXPECT_NE(last_error().find("closed"), std::string::npos) << last_error();
  // The closed state lasts: asking again does not turn it into a regular stop.
  EXPECT_EQ(orphy_record_next(recording, &sample), ORPHY_ERR_CLOSED);
  orphy_record_summary summary{};
  // The summary can still be read after the box is gone, and the recording is freed after its box.
  ASSERT_EQ(orphy_record_get_summary(recording, &summary), ORPHY_OK);
  // A scan cut off by the close is no row, and its unread channels are not counted as missing.
  EXPECT_EQ(summary.samples, c.rows_before);
  EXPECT_EQ(summary.missing, 0u);
  orphy_record_free(recording);
  // And a closed box starts no recording.
  EXPECT_EQ(orphy_record_start(box, &options, &recording), ORPHY_ERR_CLOSED);
  // The pointer still held the freed handle, so the refused start must have cleared it.
  EXPECT_EQ(recording, nullptr);
}

// In the first case one row is taken, and the close comes 150 ms into a wait of about 28 s. In the
// second no row is taken before, and 450 ms falls after about four of the sixteen readings, at
// some 0.11 s each.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxClosedUnderARecording,
    ::testing::Values(ClosedCase{"WhileNextWaits", 30.0, 150, 1}, ClosedCase{"MidScan", 30.0, 450, 0}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return info.param.name; });

// Here the close comes from inside the callback, on the thread that is recording. The callback
// returns 0, so the end comes from the closed box and not from a stop it asked for.
TEST(RecordHandles, TheCallbackFormSaysTheBoxWasClosed) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  orphy_box* box = nullptr;
  ASSERT_EQ(orphy_open(running.link().c_str(), &box), ORPHY_OK) << last_error();
  const std::vector<orphy_channel> channels{A0};
  const orphy_record_options options = every(channels, 0.2, 1000);
  const auto close_on_third = [](const orphy_sample* sample, void* user) -> int {
    // The user pointer is the box itself. Ticks count from zero, so tick 2 is the third row, and
    // it counts as a sample because it was already delivered.
    if (sample->tick == 2) orphy_close(static_cast<orphy_box*>(user));
    return 0;
  };
  orphy_record_summary summary{};
  EXPECT_EQ(orphy_record(box, &options, close_on_third, box, &summary), ORPHY_ERR_CLOSED);
  EXPECT_EQ(summary.samples, 3u);
}

// Each refused start after a different failure: the text is the start's own.
struct RefusedStart {
  const char* name;
  std::vector<orphy_channel> channels;
  double interval;
  unsigned long samples;
  orphy_status status;
  // A piece of the expected text, searched for within the whole message.
  const char* words;
};

class RefusedStartText : public ::testing::TestWithParam<RefusedStart> {};

// First causes an error with a text that is easy to recognise, then a refused start. The new text
// must hold the start's own reason and nothing of the earlier path.
TEST_P(RefusedStartText, ReplacesTheEarlierFailuresText) {
  const RefusedStart& c = GetParam();
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK) << last_error();
  orphy_box* nowhere = nullptr;
  // This failure only plants the text; the check after it makes sure there is something to
  // replace.
  ASSERT_EQ(orphy_open("/nonexistent/orphy-port", &nowhere), ORPHY_ERR_NO_PORT);
  ASSERT_NE(last_error().find("/nonexistent/orphy-port"), std::string::npos);

  const orphy_record_options options{c.channels.data(), c.channels.size(), c.interval, c.samples, 0.0};
  orphy_recording* recording = nullptr;
  EXPECT_EQ(orphy_record_start(open.box, &options, &recording), c.status);
  // Kept as a copy, so both checks look at the same message.
  const std::string words = last_error();
  EXPECT_EQ(words.find("/nonexistent"), std::string::npos) << words;
  EXPECT_NE(words.find(c.words), std::string::npos) << words;

  // And a call that succeeds leaves no text.
  double shortest = 0;
  const orphy_channel one[] = {A0};
  // Succeeds with the refusal's text still in place, so the empty text below shows that it was
  // cleared.
  ASSERT_EQ(orphy_record_min_interval(one, 1, &shortest), ORPHY_OK);
  EXPECT_EQ(last_error(), "");
}

// A0 alone needs 0.112 s, so 0.05 s is too short. The other cases have an interval that is long
// enough, which leaves the channels or the missing length as the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStartText,
    ::testing::Values(
        RefusedStart{"TooShort", {A0}, 0.05, 5, ORPHY_ERR_INTERVAL_TOO_SHORT, "shorter than one scan"},
        RefusedStart{"NoChannel", {}, 1.0, 5, ORPHY_ERR_ARGUMENT, "1 to 16 channels"},
        RefusedStart{"NoLength", {A0}, 1.0, 0, ORPHY_ERR_ARGUMENT, "exactly one of samples and duration"},
        RefusedStart{"UnknownChannel", {orphy_channel{ORPHY_BINARY_INPUT, 6}}, 1.0, 5, ORPHY_ERR_REFUSED,
                     "does not exist"}),
    [](const ::testing::TestParamInfo<RefusedStart>& info) { return info.param.name; });

}  // namespace
