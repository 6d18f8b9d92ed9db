// Where port names lead on the native build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "serial/device_path.h"
#include "serial/serial_devices.h"
#include "serial/serial_port.h"
#include "tests/unit/serial/pty_pair.h"

namespace orphy {
namespace {

struct NameCase {
  std::string_view name;
  int configured;  // 1..5: that configured path; 0: the name itself
};

class DevicePath : public ::testing::TestWithParam<NameCase> {};

TEST_P(DevicePath, ComOneToFiveLeadToTheConfiguredPaths) {
  const NameCase c = GetParam();
  const std::string expected = c.configured ? std::string(configured_serial_devices[c.configured - 1])
                                            : std::string(c.name);
  EXPECT_EQ(device_path_for(c.name), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, DevicePath,
                         ::testing::Values(NameCase{"Com1:", 1}, NameCase{"Com5:", 5}, NameCase{"COM3:", 3},
                                           NameCase{"com2", 2}, NameCase{"Com0:", 0}, NameCase{"Com6:", 0},
                                           NameCase{"Com12:", 0}, NameCase{"Com1::", 0}, NameCase{"Com1:x", 0},
                                           NameCase{"/dev/ttyUSB0", 0}, NameCase{"", 0}));

// The unit's defaults end to end: "Com2:" through the configured path, at
// 1200 baud. Only where the build points its ports inside the build folder:
// a link is placed there.
TEST(DefaultPort, OpensTheSecondConfiguredPathAt1200Baud) {
  namespace fs = std::filesystem;
  const fs::path com2(configured_serial_devices[1]);
  const std::string build = ORPHY_BUILD_DIR;
  if (com2.string().rfind(build + "/", 0) != 0)
    GTEST_SKIP() << "Com2: leads outside the build folder (" << com2 << ")";
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  fs::create_directories(com2.parent_path());
  fs::remove(com2);
  fs::create_symlink(pty.slave_path(), com2);

  reset_port_configuration();
  port_open();
  pty.master_send("5\r");
  port_wait_readable(5.0);
  const std::string got = port_read_available();
  const termios t = pty.line();
  port_close();
  fs::remove(com2);

  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));
  EXPECT_EQ(got.substr(0, 1), "5");
}

}  // namespace
}  // namespace orphy
