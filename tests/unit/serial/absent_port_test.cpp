// A port that does not exist, on the real backend of this platform: every
// operation returns normally and the line stays silent.
#include <gtest/gtest.h>

#include <chrono>

#include "serial/serial_port.h"

namespace orphy {
namespace {

using Steady = std::chrono::steady_clock;

class AbsentPort : public ::testing::Test {
 protected:
  void SetUp() override {
    port_name = "/nonexistent-orphy-folder/no-such-port";
    port_open();
  }
  void TearDown() override {
    port_close();
    reset_port_configuration();
  }
};

TEST_F(AbsentPort, WritesGoNowhereNothingWaitsReadsAreEmpty) {
  port_write("XEA 3\r");
  port_write("");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(port_bytes_waiting(), 0);
    EXPECT_EQ(port_read_available(), "");
  }
}

TEST_F(AbsentPort, CloseTwiceAndUseAfterCloseAreSilent) {
  port_close();
  port_close();
  port_write("XEA 3\r");
  EXPECT_EQ(port_read_available(), "");
}

// A reply collection loop on a missing port: each wait must sleep out its
// time, not return at once and let the loop spin.
TEST_F(AbsentPort, WaitingForInputSleepsInsteadOfSpinning) {
  const auto limit = Steady::now() + std::chrono::milliseconds(300);
  int rounds = 0;
  for (auto now = Steady::now(); now < limit; now = Steady::now()) {
    ++rounds;
    ASSERT_EQ(port_read_available(), "");
    port_wait_readable(std::chrono::duration<double>(limit - now).count());
  }
  EXPECT_LE(rounds, 5);
}

}  // namespace
}  // namespace orphy
