// Ports a Linux user can set and trust: ORPHY_COMn leads ComN: elsewhere
// without a rebuild, a path that is no serial device is never written to,
// and a port that does not open is named on standard error in one line
// while standard output and the exit code stay what they always were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/e2e/driver_run.h"
#include "tests/e2e/simulated_box.h"

namespace orphy::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PortChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orphy-e2e-ports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // sondrel_orphy2 with ORPHY_COM2 set to `com2`.
  ChildResult run_com2(const std::string& com2, const std::vector<std::string>& args) {
    DriverCommand command = driver_command(Platform::native, 2, Separator::point, args);
    command.environment.push_back("ORPHY_COM2=" + com2);
    return run_child(command.argv, command.environment, 20s);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

TEST_F(PortChoice, OrphyComNLeadsComNToAnotherPath_native) {
  SimulatedBox box(path("adapter"), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();

  const ChildResult run = run_com2(path("adapter"), {"EAD", "0"});

  EXPECT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_EQ(visible(run.out), visible("2.50980392156862742\r\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(visible(box.received()), visible("XEA 0\r"));
}

// The fault this mends: after `SB 3 1` a mistyped path naming a file held
// "XSBIT 3" and a CR.
TEST_F(PortChoice, ARegularFileIsRefusedUntouchedAndTheRunGoesOnAsWithNoPort_native) {
  const std::string file = path("notes.txt");
  std::ofstream(file) << "keep me\n";
  const auto written = fs::last_write_time(file);

  const ChildResult on_file = run_com2(file, {"SB", "3", "1"});
  const ChildResult on_nothing = run_com2(path("missing"), {"SB", "3", "1"});

  EXPECT_EQ(read_file(file), "keep me\n");
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(on_file.exit_code, on_nothing.exit_code);
  EXPECT_EQ(visible(on_file.out), visible(on_nothing.out));
  EXPECT_EQ(on_file.err, "sondrel_orphy2: Com2: (" + file + "): not a serial device (a regular file)\n");
  EXPECT_EQ(on_nothing.err,
            "sondrel_orphy2: Com2: (" + path("missing") + "): no such port (No such file or directory)\n");
}

struct Refused {
  const char* name;
  const char* reason;
};

TEST_F(PortChoice, AFolderOrAFifoIsRefusedWithOneLine_native) {
  fs::create_directory(path("folder"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  const ChildResult without_port = run_com2(path("missing"), {"EAD", "1"});
  for (const Refused c : {Refused{"folder", "a folder"}, Refused{"fifo", "a FIFO"}}) {
    const ChildResult run = run_com2(path(c.name), {"EAD", "1"});
    EXPECT_EQ(run.exit_code, without_port.exit_code) << c.name;
    EXPECT_EQ(visible(run.out), visible(without_port.out)) << c.name;
    EXPECT_EQ(run.err, "sondrel_orphy2: Com2: (" + path(c.name) + "): not a serial device (" + c.reason + ")\n");
  }
}

// An empty variable is no choice: the build's own path is used.
TEST_F(PortChoice, AnEmptyOrphyComNKeepsTheBuildsPath_native) {
  SimulatedBox box(port_link(Platform::native, 2), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();
  const ChildResult run = run_com2("", {"EAD", "0"});
  EXPECT_EQ(visible(run.out), visible("2.50980392156862742\r\n"));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace orphy::e2e
