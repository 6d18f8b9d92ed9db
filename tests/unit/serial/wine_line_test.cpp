// The kernel32 backend on a real line: under Wine, the port ORPHY_BOX_PORT
// names leads to a running orphy-box (started by tests/support/with_box.sh).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "serial/serial_port.h"

namespace orphy {
namespace {

using namespace std::string_view_literals;

class WineLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("ORPHY_BOX_PORT");
    ASSERT_NE(port, nullptr) << "ORPHY_BOX_PORT names no port";
    name_ = port;
    port_name = name_;
    line_settings = "baud=9600 parity=n data=8 stop=1\0"sv;
    port_open();
  }
  void TearDown() override {
    port_close();
    reset_port_configuration();
  }

  // Collects until a CR or 3 s, the way reply collection does.
  std::string reply() {
    std::string got;
    const ULONGLONG limit = GetTickCount64() + 3000;
    while (got.find('\r') == std::string::npos && GetTickCount64() < limit) {
      got += port_read_available();
      port_wait_readable(0.1);
    }
    return got;
  }

  std::string name_;
};

TEST_F(WineLine, ACommandGoesOutAndTheAnswerComesBack) {
  port_write("XEA 3\r");
  EXPECT_EQ(reply(), "128\r");
}

TEST_F(WineLine, ThreeHundredBytesComeInAs255Then45) {
  // The box answers binary input 0 with 299 characters and a CR.
  port_write("XEBIT 0\r");
  const ULONGLONG limit = GetTickCount64() + 3000;
  while (port_bytes_waiting() < 300 && GetTickCount64() < limit) port_wait_readable(0.1);
  ASSERT_EQ(port_bytes_waiting(), 300);
  EXPECT_EQ(port_read_available().size(), 255u);
  EXPECT_EQ(port_read_available().size(), 45u);
  EXPECT_EQ(port_read_available(), "");
}

}  // namespace
}  // namespace orphy
