// Each way the box can be told to misbehave, as the driver meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "serial/serial_port.h"
#include "tests/box/box_process.h"
#include "tests/box/driver_port.h"

namespace orphy::box_tests {
namespace {

using namespace std::string_literals;

std::vector<std::string> misbehaving(const char* mode, std::vector<std::string> more = {}) {
  // The defaults go in front, so options from the caller come later on the command line. The
  // vanish test builds on this: its own --analog 3=1234567 replaces the 3=128 given here.
  more.insert(more.begin(), {"--misbehave", mode, "--analog", "3=128"});
  return more;
}

TEST(BoxMisbehaves, SilentSendsNothing) {
  RunningBox box(misbehaving("silent"));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XEA 3\r");
  // Nothing ends this wait early, so the test takes the full half second.
  EXPECT_EQ(port.reply(1, 0.5), "");
}

TEST(BoxMisbehaves, NoCrSendsTheAnswerWithoutItsCr) {
  RunningBox box(misbehaving("no-cr"));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XEA 3\r");
  // With no CR to complete the reply, what has arrived when the time runs out is returned.
  EXPECT_EQ(port.reply(1, 0.5), "128");
}

TEST(BoxMisbehaves, GarbageIsRandomBytesWithNulAnd0xFFThenOneCr) {
  RunningBox box(misbehaving("garbage"));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XEA 3\r");
  const std::string reply = port.reply();
  // Three bytes is the least that can hold a NUL, a 0xFF and the closing CR.
  ASSERT_GE(reply.size(), 3u);
  EXPECT_EQ(reply.back(), '\r');
  // A CR among the random bytes would end the answer early for a driver, so the one at the end
  // must be the only one.
  EXPECT_EQ(std::count(reply.begin(), reply.end(), '\r'), 1);
  EXPECT_NE(reply.find('\0'), std::string::npos);
  EXPECT_NE(reply.find('\xFF'), std::string::npos);
}

TEST(BoxMisbehaves, PiecesArriveOneByteAtATime) {
  RunningBox box(misbehaving("pieces", {"--piece-delay", "80"}));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XEA 3\r");
  const std::vector<std::string> pieces = port.collect(1, 3.0);
  EXPECT_EQ(joined(pieces), "128\r");
  // The 80 ms between bytes is long enough for each to be collected as a piece of its own; sent
  // together, they could come back as one.
  EXPECT_EQ(pieces, (std::vector<std::string>{"1", "2", "8", "\r"}));
}

TEST(BoxMisbehaves, FloodStreamsBytesButNoCr) {
  RunningBox box(misbehaving("flood", {"--flood-seconds", "0.5"}));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XEA 3\r");
  // The 0.3 s wait lies inside the 0.5 s flood, so bytes are still coming when it ends.
  const std::string flood = port.reply(1, 0.3);
  EXPECT_GT(flood.size(), 10u);
  EXPECT_EQ(flood.find('\r'), std::string::npos);
}

TEST(BoxMisbehaves, EchoPrecedesTheAnswer) {
  RunningBox box(misbehaving("echo"));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XSA 9\r");  // set commands are echoed too
  port.send("XEA 3\r");
  // Three CRs are awaited: one from each echoed command and one from the answer. XSA adds nothing
  // beyond its echo.
  EXPECT_EQ(port.reply(3), "XSA 9\rXEA 3\r128\r");
}

TEST(BoxMisbehaves, DelayHoldsTheAnswerBack) {
  RunningBox box({"--analog", "3=128", "--delay", "400"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XEA 3\r");
  // 0.1 s is well within the 400 ms delay. The second call then has up to 3 s for the same answer,
  // so no new command is sent.
  EXPECT_EQ(port.reply(1, 0.1), "");
  EXPECT_EQ(port.reply(1, 3.0), "128\r");
}

TEST(BoxMisbehaves, VanishSendsHalfTheAnswerThenClosesTheLineAndExits0) {
  RunningBox box(misbehaving("vanish", {"--analog", "3=1234567"}));
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XSA 5\r");  // set commands before the first read are still acted on
  port.send("XEA 3\r");

  // The answer is eight bytes with its CR, and four of them arrive. No CR comes, so the reply ends
  // at the timeout or with the line.
  EXPECT_EQ(port.reply(1, 1.0), "1234");
  EXPECT_EQ(box.wait_for_end(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(box.link())));
  // The state can still be read after the box has exited, and it shows the command sent before the
  // fatal read.
  EXPECT_EQ(box.state(), "level=5\nbits=000000\n");
  // The driver's side stays silent on the dead line.
  port.send("XEA 3\r");
  EXPECT_EQ(port_bytes_waiting(), 0);
  EXPECT_EQ(port_read_available(), "");
}

}  // namespace
}  // namespace orphy::box_tests
