// Reply waits on a COM port of the Wine prefix, beside orphy-box answering
// one byte at a time. A library session's wait blocks in the system until
// the first byte and holds that byte for the next read; the programs' wait
// looks every millisecond. Both must return once bytes wait, hand over every
// byte in order, and sleep out their limit when nothing comes.
#include <gtest/gtest.h>

#include <string>

#include "clock/clock.h"
#include "device/box.h"
#include "serial/serial_port.h"

namespace orphy {
namespace {

constexpr std::string_view box_port = "Com2:";
// Far beyond the test's own time limit: only a byte can end such a wait.
constexpr double endless = 3600.0;

struct WaitKind {
  const char* name;
  bool event_waits;
};

class PortWait : public ::testing::TestWithParam<WaitKind> {
 protected:
  void SetUp() override {
    port_.set_event_waits(GetParam().event_waits);
    const PortOpenResult opened = port_.open(box_port, front_end_line_settings, 1000);
    ASSERT_TRUE(opened.ok()) << opened.detail;
    // What the box still sent to an earlier case goes first.
    sleep_seconds(0.3);
    while (!port_.read_available().empty()) {
    }
  }
  void TearDown() override { port_.close(); }

  // Waits with no limit that matters until the CR has come.
  std::string reply_to(std::string_view command) {
    port_.write(command);
    std::string reply;
    while (reply.find('\r') == std::string::npos) {
      port_.wait_readable(endless);
      if (port_.bytes_waiting() == 0) {
        ADD_FAILURE() << "the wait returned with nothing waiting, after \"" << reply << "\"";
        break;
      }
      reply += port_.read_available();
    }
    return reply;
  }

  SerialPort port_;
};

TEST_P(PortWait, ReturnsOnEachByteAndKeepsThemInOrder) {
  EXPECT_EQ(reply_to("XEA 0\r"), "128\r");
  EXPECT_EQ(reply_to("XEA 0\r"), "128\r");
}

TEST_P(PortWait, SleepsOutItsLimitWhenNothingComes) {
  for (const double limit : {0.05, 0.3}) {
    const double start = monotonic_seconds();
    port_.wait_readable(limit);
    const double waited = monotonic_seconds() - start;
    EXPECT_GE(waited, limit - 0.002) << "limit " << limit;
    EXPECT_EQ(port_.bytes_waiting(), 0);
    EXPECT_EQ(port_.read_available(), "");
  }
}

TEST_P(PortWait, ReadTakesOnlyWhatWaits) {
  // A read when nothing waits must not block for the wait's limit.
  port_.write("XEA 0\r");
  port_.wait_readable(endless);
  const double start = monotonic_seconds();
  std::string got = port_.read_available();
  got += port_.read_available();
  EXPECT_LT(monotonic_seconds() - start, 0.5);
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(std::string("128\r").rfind(got, 0), 0u) << got;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PortWait,
                         ::testing::Values(WaitKind{"library_session", true}, WaitKind{"programs", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A library session through its checked reads: a held byte must neither be
// lost to the reply nor left over for the next one.
TEST(SessionOnComPort, ReadsTheSameValueEveryTime) {
  Box box;
  ASSERT_TRUE(box.open(box_port, front_end_line_settings, 1000).ok());
  for (int round = 0; round < 3; ++round) {
    const Reading reading = box.read_volts(0);
    ASSERT_EQ(reading.outcome, Outcome::done) << "round " << round;
    EXPECT_NEAR(reading.value, 128 * 5.0 / 255.0, 1e-9) << "round " << round;
  }
}

}  // namespace
}  // namespace orphy
