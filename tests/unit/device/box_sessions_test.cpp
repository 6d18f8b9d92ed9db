// Sessions: each box keeps its own port and state, so two work side by side;
// the checked operations refuse before sending and say what went wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "device/box.h"
#include "device/values.h"
#include "tests/support/fake_line.h"

namespace orphy {
namespace {

using testing::FakeLine;

class TwoBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first.open("Com1:", front_end_line_settings, 1000).ok());
    ASSERT_TRUE(second.open("Com3:", front_end_line_settings, 1000).ok());
  }
  // The lines are declared before the boxes and so are destroyed after them; a box never outlives
  // the line it was opened on.
  FakeLine line_one;
  FakeLine line_three{"Com3:"};
  Box first;
  Box second;
};

// Calls to the two boxes are interleaved so that any shared buffer would show. Replies scale by 5
// / 255: 51 gives 1 V and 204 gives 4 V.
TEST_F(TwoBoxes, EachTalksToItsOwnLineAndKeepsItsOwnState) {
  line_one.arrive("51\r", 0.15);
  EXPECT_EQ(first.ead(0), 1.0);
  line_three.arrive("204\r", 0.15);
  EXPECT_EQ(second.ead(0), 4.0);
  EXPECT_EQ(first.sa(0, 10), 10);
  EXPECT_EQ(second.sb(2, 1), 1);
  // ead sends even for a channel it refuses, so "XEA 9" reaches the line and the command buffer,
  // while the last reply remains the "51" of the earlier read.
  EXPECT_EQ(first.ead(9), REFUSED);

  EXPECT_EQ(line_one.written(), "XEA 0\rXSA 10\rXEA 9\r");
  EXPECT_EQ(line_three.written(), "XEA 0\rXSBIT 2\r");
  EXPECT_EQ(first.last_reply(), "51\r");
  EXPECT_EQ(second.last_reply(), "204\r");
  EXPECT_EQ(first.command_buffer(), "XEA 9\r");
  EXPECT_EQ(second.command_buffer(), "XSBIT 2\r");
  EXPECT_EQ(first.rsa(0), 10);
  EXPECT_EQ(second.rsa(0), 0);
  EXPECT_EQ(first.rsb(2), 0);
  EXPECT_EQ(second.rsb(2), 1);
  EXPECT_EQ(line_one.opened_name, "Com1:");
  EXPECT_EQ(line_three.opened_name, "Com3:");
}

TEST_F(TwoBoxes, AFaultAndTheDeviceLineStayWithTheirBox) {
  line_one.arrive("1" + std::string(400, '0') + "\r", 0.15);
  first.ead(0);
  // The second box is asked first: a fault flag common to both would be found here.
  EXPECT_EQ(second.take_fp_fault(), FpFault::none);
  EXPECT_EQ(first.take_fp_fault(), FpFault::overflow);

  // A new session's own line goes nowhere unless it is given a writer.
  static std::string captured;
  // A static object can be used by a lambda that captures nothing. It outlives the test, so it is
  // emptied in case the test runs again in the same process.
  captured.clear();
  // The first box has no writer, so its message is dropped. The captured text must hold the second
  // box's message once, and nothing from the first.
  first.ead(8);
  second.set_line_writer([](std::string_view line) { captured += line; });
  second.ead(8);
  EXPECT_EQ(captured, "dans ead\r\n");
}

TEST_F(TwoBoxes, ResetTouchesOnlyItsOwnBox) {
  first.sa(0, 99);
  second.sa(0, 42);
  first.reset();
  EXPECT_EQ(first.rsa(0), 0);
  EXPECT_EQ(second.rsa(0), 42);
}

class CheckedOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.open("Com2:", front_end_line_settings, 1000).ok());
    // With this set, waiting for a reply ends as soon as the line is lost instead of running to
    // the time limit.
    box.set_stop_when_lost(true);
  }
  FakeLine line;
  Box box;
};

// Unlike ead and eb, which send before they refuse, the checked operations test their arguments
// first. Nothing is written, no pause elapses and the stored level stays at 0.
TEST_F(CheckedOperations, RefuseBeforeAnythingIsSentOrAwaited) {
  EXPECT_EQ(box.read_volts(8).outcome, Outcome::refused);
  EXPECT_EQ(box.read_count(-1).outcome, Outcome::refused);
  EXPECT_EQ(box.read_bit(6).outcome, Outcome::refused);
  EXPECT_EQ(box.set_level(256), Outcome::refused);
  EXPECT_EQ(box.set_volts(std::nan(""), nullptr), Outcome::refused);
  EXPECT_EQ(box.set_volts(5.0000001, nullptr), Outcome::refused);
  EXPECT_EQ(box.set_bit(6, true), Outcome::refused);
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(line.elapsed(), 0.0);
  EXPECT_EQ(box.rsa(0), 0);
}

TEST_F(CheckedOperations, SendTheProgramsBytesWithTheirPauses) {
  // 0.15 s lies after the 0.1 s pause, so this counts as the answer to the command and not as old
  // input.
  line.arrive("128\r", 0.15);
  const Reading volts = box.read_volts(3);
  EXPECT_EQ(volts.outcome, Outcome::done);
  // The product and quotient are formed in long double and rounded to double once, as the exact
  // comparison requires.
  EXPECT_EQ(volts.value, static_cast<double>(128.0L * 5.0L / 255.0L));
  ASSERT_EQ(line.events().front().kind, FakeLine::Event::Kind::write);
  // now() minus elapsed() is the starting time, so the difference is how long after the start the
  // command went out.
  EXPECT_NEAR(line.events().front().at - (line.now() - line.elapsed()), 0.1, 0.001);  // ead's pause first

  // The reply is there after 0.01 s, but the call still takes its full 0.2 s before looking.
  line.arrive("77\r", 0.01);
  const double before = line.elapsed();
  const Reading count = box.read_count(1);
  EXPECT_EQ(count.outcome, Outcome::done);
  EXPECT_EQ(count.value, 77);
  EXPECT_GE(line.elapsed() - before, 0.2);  // ea's one look after 0.2 s

  // Starts at a value no level can have, so the check shows that set_volts filled it in. 2.5 V is
  // 127.5 steps, which rounds to 128, and the command goes out twice.
  int level = -1;
  EXPECT_EQ(box.set_volts(2.5, &level), Outcome::done);
  EXPECT_EQ(level, 128);
  EXPECT_EQ(box.set_bit(4, true), Outcome::done);
  EXPECT_EQ(line.written(), "XEA 3\rXEA 1\rXSA 128\rXSA 128\rXSBIT 4\r");
}

// One reply and the outcome each kind of read should draw from it. The columns differ only for
// "2", a valid level but not a valid bit.
struct ReplyCase {
  const char* name;
  std::string reply;
  Outcome volts;
  Outcome bit;
};

class CheckedReplies : public CheckedOperations, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CheckedReplies, SayWhatTheReplyWas) {
  const ReplyCase c = GetParam();
  if (!c.reply.empty()) line.arrive(c.reply, 0.15);
  EXPECT_EQ(box.read_volts(0).outcome, c.volts);
  // The first read has used up the reply, so the second needs its own copy.
  if (!c.reply.empty()) line.arrive(c.reply, 0.15);
  EXPECT_EQ(box.read_bit(0).outcome, c.bit);
}

// Text without a CR counts as silence, however good the digits are. Text with a CR that holds
// other characters, or a number too large for a double, is not_a_number.
INSTANTIATE_TEST_SUITE_P(
    Replies, CheckedReplies,
    ::testing::Values(ReplyCase{"number", "1\r", Outcome::done, Outcome::done},
                      ReplyCase{"no_cr", "128", Outcome::silent, Outcome::silent},
                      ReplyCase{"nothing", "", Outcome::silent, Outcome::silent},
                      ReplyCase{"letters", "abc\r", Outcome::not_a_number, Outcome::not_a_number},
                      ReplyCase{"noise", std::string("12\0\xFF\r", 5), Outcome::not_a_number, Outcome::not_a_number},
                      ReplyCase{"beyond_double", "1" + std::string(400, '0') + "\r", Outcome::not_a_number,
                                Outcome::not_a_number},
                      ReplyCase{"not_a_bit", "2\r", Outcome::done, Outcome::not_a_number}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// The first call still makes its 0.1 s pause before it meets the lost line, well short of the 1 s
// reply limit. Later calls know the port is lost and take no time at all.
TEST_F(CheckedOperations, ALineThatHangsUpIsLostAtOnceAndStaysLost) {
  line.hang_up();
  EXPECT_EQ(box.read_volts(0).outcome, Outcome::port_lost);
  // Only the pause: the reply wait ended with the line.
  EXPECT_LT(line.elapsed(), 0.5);
  const double after_first = line.elapsed();
  EXPECT_EQ(box.read_bit(0).outcome, Outcome::port_lost);
  EXPECT_EQ(box.set_level(3), Outcome::port_lost);
  EXPECT_EQ(line.elapsed(), after_first);
}

// The stored level and bits change only when the command got through, in contrast to sb, which
// changes the image even without a port.
TEST_F(CheckedOperations, ASettingLostOnTheWayLeavesTheImageAsItWas) {
  ASSERT_EQ(box.set_level(10), Outcome::done);
  ASSERT_EQ(box.set_bit(1, true), Outcome::done);
  line.hang_up();
  EXPECT_EQ(box.set_volts(5.0, nullptr), Outcome::port_lost);
  EXPECT_EQ(box.rsa(0), 10);
  // Reopened on a line that hangs up at the first write.
  FakeLine replaced("Com2:");
  replaced.hang_up();
  ASSERT_TRUE(box.open("Com2:", front_end_line_settings, 1000).ok());
  // The box was opened again and reports itself open, so the loss is found only during this write.
  // The bit and level read back afterwards also show that opening does not clear the image.
  EXPECT_EQ(box.set_bit(1, false), Outcome::port_lost);
  EXPECT_EQ(box.set_level(20), Outcome::port_lost);
  EXPECT_EQ(box.rsb(1), 1);
  EXPECT_EQ(box.rsa(0), 10);
}

// Without set_stop_when_lost a session waits out the 0.1 s pause and the 1 s limit even on a dead
// line. ead then scales the code for a missing CR by 5 / 255 like any level, so callers do not see
// the bare code.
TEST(DefaultSessionOnALostLine, WaitsOutItsSecondAsTheProgramsAlwaysDid) {
  FakeLine line;
  Box& box = default_box();
  // The default session is shared by the whole process, so whatever earlier tests left in it has
  // to go first.
  box.reset();
  line.hang_up();
  EXPECT_EQ(box.ead(0), static_cast<double>(NO_TERMINATOR_BASE * 5.0L / 255.0L));
  EXPECT_GT(line.elapsed(), 1.1);
}

}  // namespace
}  // namespace orphy
