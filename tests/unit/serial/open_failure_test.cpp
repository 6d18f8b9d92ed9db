// Opening on the termios backend: why a port did not open, and that nothing
// but a terminal is ever opened for writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serial/device_path.h"
#include "serial/serial_devices.h"
#include "serial/serial_port.h"
#include "tests/unit/serial/pty_pair.h"

namespace orphy {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder for its paths and a closed port of its own.
class OpenFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orphy-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    port.close();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed cleanup cannot hide the result
    // of the test.
    fs::remove_all(folder, ignored);
  }
  // Within the fixture this name hides the system call, which is why a test that wants the latter
  // writes ::open.
  PortOpenResult open(const std::string& path) { return port.open(path, front_end_line_settings, 1000); }

  std::string folder;
  SerialPort port;
};

// The name is appended to the test's folder and therefore starts with a slash.
struct FailureCase {
  const char* name;
  PortOpenError error;
  const char* detail;
};

TEST_F(OpenFailure, EachKindOfPathGetsItsReason) {
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder + "/folder");
  // The link exists but its target does not. It has to count as missing, so the backend must judge
  // what a path leads to, not the link.
  fs::create_symlink(folder + "/gone", folder + "/dangling");
  // A path that runs through something other than a folder also counts as missing; only the
  // system's wording in the detail tells it from an absent name.
  const FailureCase cases[] = {
      {"/missing", PortOpenError::missing, "No such file or directory"},
      {"/dangling", PortOpenError::missing, "No such file or directory"},
      {"/fifo/below", PortOpenError::missing, "Not a directory"},
      {"/folder", PortOpenError::not_serial, "a folder"},
      {"/fifo", PortOpenError::not_serial, "a FIFO"},
  };
  for (const FailureCase& c : cases) {
    const PortOpenResult result = open(folder + c.name);
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.detail, c.detail) << c.name;
    EXPECT_EQ(result.path, folder + c.name);
    EXPECT_FALSE(port.is_open()) << c.name;
  }
  // A character device like a serial port, so checking for a device alone would let it through; it
  // is refused because it is no terminal.
  const PortOpenResult null_device = open("/dev/null");
  EXPECT_EQ(null_device.error, PortOpenError::not_serial);
  EXPECT_EQ(open_failure_reason(null_device), "not a serial device (a device that is no terminal)");
}

TEST_F(OpenFailure, ARegularFileIsNeverWrittenTo) {
  const std::string file = folder + "/notes";
  std::ofstream(file) << "precious";
  // The temporary stream above is closed at the end of its statement, so this time already
  // includes its write. Comparing it later also catches a write that leaves the content as it was.
  const auto written = fs::last_write_time(file);

  const PortOpenResult result = open(file);
  // Writing after a failed open must do nothing, and so must the close that follows.
  port.write("XSBIT 3\r");
  port.close();

  EXPECT_EQ(result.error, PortOpenError::not_serial);
  EXPECT_EQ(open_failure_reason(result), "not a serial device (a regular file)");
  std::ostringstream content;
  content << std::ifstream(file).rdbuf();
  EXPECT_EQ(content.str(), "precious");
  EXPECT_EQ(fs::last_write_time(file), written);
}

TEST_F(OpenFailure, ATerminalAnotherProgramLockedIsBusy) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // A flock lock belongs to the open file description, so a second open in the same process meets
  // it just as another program would. O_NOCTTY keeps the terminal from becoming the test's
  // controlling terminal.
  const int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  const PortOpenResult result = open(pty.slave_path());
  EXPECT_EQ(result.error, PortOpenError::busy);
  EXPECT_EQ(open_failure_reason(result), "held by another program");
  ::close(other);
  // Closing the only descriptor released the lock, and the port that was refused before can be
  // opened without further steps.
  EXPECT_TRUE(open(pty.slave_path()).ok());
}

// Root opens any device, so there the open runs in a child that has become
// an ordinary user first; the child's exit code carries the outcome.
TEST_F(OpenFailure, ADeviceTheUserMayNotOpenNamesTheGroups) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // With no permission bits set, even the owner is refused; only root would still get in.
  ASSERT_EQ(chmod(pty.slave_path().c_str(), 0), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Exit code 90 marks a failed change of user, apart from the 1 for a wrong outcome.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    SerialPort own;
    const PortOpenResult result = own.open(pty.slave_path(), front_end_line_settings, 1000);
    const bool names_groups = open_failure_reason(result).find("'dialout' group or the device's group") != std::string::npos;
    // _exit ends the child without running the exit handlers and buffer flushes it inherited from
    // the test program.
    _exit(result.error == PortOpenError::permission && names_groups ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Two ports of one process, each on its own terminal.
TEST(TwoPorts, WorkSideBySide) {
  testing::PtyPair a;
  testing::PtyPair b;
  ASSERT_TRUE(a.ok() && b.ok());
  SerialPort first;
  SerialPort second;
  ASSERT_TRUE(first.open(a.slave_path(), front_end_line_settings, 1000).ok());
  ASSERT_TRUE(second.open(b.slave_path(), front_end_line_settings, 1000).ok());
  first.write("XEA 1\r");
  second.write("XEA 2\r");
  EXPECT_EQ(a.master_receive(), "XEA 1\r");
  EXPECT_EQ(b.master_receive(), "XEA 2\r");
  b.master_send("7\r");
  // Waits up to five seconds for the bytes to cross the terminal pair, since reading does not
  // wait.
  second.wait_readable(5.0);
  EXPECT_EQ(second.read_available(), "7\r");
  EXPECT_EQ(first.read_available(), "");
  // One far end going away loses only its own port.
  a.hang_up();
  // The loss is asked about only after a write has met the dead terminal.
  first.write("XEA 1\r");
  EXPECT_TRUE(first.lost());
  EXPECT_FALSE(second.lost());
  first.close();
  second.close();
}

class ComVariable : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so a variable left set would redirect Com3: in
  // later tests.
  void TearDown() override { unsetenv("ORPHY_COM3"); }
};

TEST_F(ComVariable, SetAndNotEmptyItLeadsComNElsewhere) {
  setenv("ORPHY_COM3", "/dev/ttyUSB0", 1);
  EXPECT_EQ(device_path_for("Com3:"), "/dev/ttyUSB0");
  EXPECT_EQ(device_path_for("com3"), "/dev/ttyUSB0");
  EXPECT_EQ(device_path_for("Com2:"), std::string(configured_serial_devices[1]));
  // The last argument allows overwriting; with 0 the earlier path would stay. An empty value
  // counts as unset, and Com3: returns to index 2 of the configured paths.
  setenv("ORPHY_COM3", "", 1);
  EXPECT_EQ(device_path_for("Com3:"), std::string(configured_serial_devices[2]));
}

}  // namespace
}  // namespace orphy
