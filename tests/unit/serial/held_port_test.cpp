// A port another program holds counts as a port that could not be opened.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "serial/serial_port.h"
#include "tests/unit/serial/pty_pair.h"

namespace orphy {
namespace {

using namespace std::string_view_literals;

// Another process that opens the port and keeps it until told to let go.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      port_name = path;
      line_settings = "baud=9600 parity=n data=8 stop=1\0"sv;
      port_open();
      char byte = 1;
      (void)!write(ready[1], &byte, 1);
      (void)!read(release[0], &byte, 1);  // returns when the parent closes its end
      port_close();
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    holding_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~OtherProgram() { let_go(); }

  bool holding() const { return holding_; }
  void let_go() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

class HeldPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    port_name = pty.slave_path();
    line_settings = "baud=9600 parity=n data=8 stop=1\0"sv;
  }
  void TearDown() override {
    port_close();
    reset_port_configuration();
  }
  testing::PtyPair pty;
};

TEST_F(HeldPort, BehavesAsAbsentWhileTheOtherProgramHoldsIt) {
  OtherProgram other(pty.slave_path());
  ASSERT_TRUE(other.holding());

  port_open();
  port_write("XEA 3\r");
  pty.master_send("128\r");

  EXPECT_EQ(pty.master_receive(0.2), "");
  EXPECT_EQ(port_bytes_waiting(), 0);
  EXPECT_EQ(port_read_available(), "");
  port_close();

  // Once it is let go, the same port opens.
  other.let_go();
  port_open();
  port_write("XEA 3\r");
  EXPECT_EQ(pty.master_receive(), "XEA 3\r");
}

}  // namespace
}  // namespace orphy
