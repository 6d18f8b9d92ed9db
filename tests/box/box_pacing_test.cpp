// A paced box keeps to the line's speed both ways: a command counts from the
// moment its CR has crossed the line, and each byte of an answer arrives
// once its ten bits are through. Times here are given, not measured.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/line_receiver.h"
#include "tools/line_sender.h"

namespace orphy::box {
namespace {

constexpr double baud = 9600.0;
// 10 / 9600 s is about 1.0417 ms.
constexpr double byte_time = 10.0 / baud;

// Bytes handed to the receiver in one go, with the time in seconds at which that happens.
struct Feed {
  std::string bytes;
  double now;
};

// The lines and times expected from all feeds together, matched by index; a pace of 0 turns pacing
// off.
struct ReceiveCase {
  const char* name;
  double pace_baud;
  std::vector<Feed> feeds;
  std::vector<std::string> lines;
  std::vector<double> times;
};

std::ostream& operator<<(std::ostream& out, const ReceiveCase& c) { return out << c.name; }

class PacedReceiving : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(PacedReceiving, CompletesEachLineWhenItsCrHasCrossed) {
  const ReceiveCase c = GetParam();
  LineReceiver receiver(c.pace_baud);
  std::vector<std::string> lines;
  std::vector<double> times;
  for (const Feed& feed : c.feeds) {
    // One feed may complete no line, one or several, so the results are gathered across feeds
    // before they are compared.
    for (const ReceivedLine& received : receiver.feed(feed.bytes, feed.now)) {
      lines.push_back(received.line);
      times.push_back(received.at);
    }
  }
  EXPECT_EQ(lines, c.lines);
  // The loop below indexes both lists, so a difference in length has to stop the test here.
  ASSERT_EQ(times.size(), c.times.size());
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-12) << "line " << i;
}

// Each write starts crossing when it is fed or when the line falls free, whichever is later. In
// the busy case the second command is written after one byte time but waits until six have passed,
// so it completes at 12, not 7. In the idle case XE is long through by 2.0, so the remaining four
// bytes count from 2.0.
INSTANTIATE_TEST_SUITE_P(
    Lines, PacedReceiving,
    ::testing::Values(
        ReceiveCase{"unpaced_at_once", 0, {{"XEA 0\r", 5.0}}, {"XEA 0"}, {5.0}},
        ReceiveCase{"six_bytes_take_six_byte_times", baud, {{"XEA 0\r", 5.0}}, {"XEA 0"}, {5.0 + 6 * byte_time}},
        ReceiveCase{"second_command_queues_behind_the_first",
                    baud,
                    {{"XSA 1\rXEA 2\r", 1.0}},
                    {"XSA 1", "XEA 2"},
                    {1.0 + 6 * byte_time, 1.0 + 12 * byte_time}},
        ReceiveCase{"a_write_while_the_line_is_busy_waits_for_it",
                    baud,
                    {{"XEA 1\r", 1.0}, {"XEA 2\r", 1.0 + byte_time}},
                    {"XEA 1", "XEA 2"},
                    {1.0 + 6 * byte_time, 1.0 + 12 * byte_time}},
        ReceiveCase{"an_idle_line_starts_afresh",
                    baud,
                    {{"XE", 1.0}, {"A 3\r", 2.0}},
                    {"XEA 3"},
                    {2.0 + 4 * byte_time}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sender writes into a pipe; what has come out of it shows what the
// program at the other end would have seen by then.
class PacedSending : public ::testing::Test {
 protected:
  void SetUp() override {
    // Non-blocking ends let arrived return an empty string when nothing has been written; a
    // blocking read would hang the test.
    ASSERT_EQ(pipe2(ends_, O_NONBLOCK | O_CLOEXEC), 0);
  }
  void TearDown() override {
    close(ends_[0]);
    close(ends_[1]);
  }
  std::string arrived() {
    char buffer[64];
    // A single read drains the pipe, as the few bytes these tests send fit easily in the buffer.
    // It also removes them, so each call reports just what came since the last one.
    const ssize_t got = read(ends_[0], buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }
  int line() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

TEST_F(PacedSending, EachByteArrivesOneByteTimeAfterThePrevious) {
  LineSender sender(baud);
  sender.add({{SendStep::Kind::bytes, 10.0, "12\r", 0}});

  EXPECT_EQ(sender.pump(line(), 10.0), LineSender::Progress::waiting);
  EXPECT_EQ(arrived(), "");  // the first byte is still on the line
  std::string seen;
  for (int byte = 1; byte <= 3; ++byte) {
    const auto due = sender.next_due();
    ASSERT_TRUE(due.has_value());
    EXPECT_NEAR(*due, 10.0 + byte * byte_time, 1e-12) << "byte " << byte;
    // A pump one microsecond early must leave the sender waiting, also before the last byte.
    EXPECT_EQ(sender.pump(line(), *due - 1e-6), LineSender::Progress::waiting);
    // The result is not checked, because it differs between turns: more bytes follow the first
    // two, none the third.
    sender.pump(line(), *due);
    seen += arrived();
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(byte));
  }
  EXPECT_EQ(seen, "12\r");
  EXPECT_FALSE(sender.next_due().has_value());
}

TEST_F(PacedSending, ALateWakeUpDoesNotDelayTheNextByte) {
  LineSender sender(baud);
  sender.add({{SendStep::Kind::bytes, 10.0, "123", 0}});
  // Byte 1 was due at 10 plus one byte time and goes half a byte time late. Byte 2 keeps its place
  // at two byte times; counting from the late wake-up would give 2.5.
  sender.pump(line(), 10.0 + 1.5 * byte_time);  // half a byte time late
  EXPECT_EQ(arrived(), "1");
  ASSERT_TRUE(sender.next_due().has_value());
  EXPECT_NEAR(*sender.next_due(), 10.0 + 2 * byte_time, 1e-12);
}

TEST_F(PacedSending, AfterALongStallOneOwedByteGoesThenThePaceResumes) {
  LineSender sender(baud);
  sender.add({{SendStep::Kind::bytes, 10.0, "123", 0}});
  const double stalled_until = 10.0 + 6 * byte_time;
  // By now the three bytes were due at one, two and three byte times, yet one pump sends just the
  // first.
  sender.pump(line(), stalled_until);
  EXPECT_EQ(arrived(), "1");
  // Same moment, second pump: byte 2 goes without a wait. Byte 3 is overdue as well but is held
  // until seven byte times, so a stall never empties the backlog in one burst.
  sender.pump(line(), stalled_until);
  EXPECT_EQ(arrived(), "2");  // owed since long ago: goes at once
  ASSERT_TRUE(sender.next_due().has_value());
  EXPECT_NEAR(*sender.next_due(), stalled_until + byte_time, 1e-12);  // then the line's pace again
}

TEST_F(PacedSending, BackToBackStepsKeepTheLineBusyWithoutAGap) {
  LineSender sender(baud);
  // Both steps are due at 10.0, but the second has to wait for the first to cross. The bytes fall
  // at one, two and three byte times, with no gap between b and c.
  sender.add({{SendStep::Kind::bytes, 10.0, "ab", 0}, {SendStep::Kind::bytes, 10.0, "c", 0}});
  std::vector<double> due_times;
  std::string seen;
  // An empty next_due means nothing is left to send, which ends the loop; one pump per due time
  // moves one byte.
  while (const auto due = sender.next_due()) {
    due_times.push_back(*due);
    sender.pump(line(), *due);
    seen += arrived();
  }
  EXPECT_EQ(seen, "abc");
  ASSERT_EQ(due_times.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(due_times[i], 10.0 + static_cast<double>(i + 1) * byte_time, 1e-12);
}

TEST_F(PacedSending, UnpacedBytesGoOutWholeWhenDue) {
  // A rate of 0 means no pacing: the four bytes leave in a single pump at the step's own time,
  // with no byte time added, and the sender is idle at once.
  LineSender sender(0);
  sender.add({{SendStep::Kind::bytes, 10.0, "128\r", 0}});
  EXPECT_EQ(sender.pump(line(), 9.999), LineSender::Progress::waiting);
  EXPECT_EQ(arrived(), "");
  EXPECT_EQ(sender.pump(line(), 10.0), LineSender::Progress::idle);
  EXPECT_EQ(arrived(), "128\r");
}

}  // namespace
}  // namespace orphy::box
