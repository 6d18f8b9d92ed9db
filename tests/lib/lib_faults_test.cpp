// A box that misbehaves, and a port that goes away while a read waits: each
// gets its status, in its own time, and nothing hangs.
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/lib/lib_fixture.h"

namespace orphy::lib_tests {
namespace {

using Steady = std::chrono::steady_clock;

double seconds_since(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

TEST(LibFaults, ASilentBoxIsSilentAfterTheReplyLimit) {
  OpenBox open({"--misbehave", "silent"});
  ASSERT_EQ(open.problem(), "");
  double volts = -1;
  int bit = -1;
  int count = -1;
  EXPECT_EQ(orphy_read_volts(open.session(), 0, &volts), ORPHY_ERR_SILENT);
  EXPECT_NE(last_error().find("silent"), std::string::npos) << last_error();
  EXPECT_EQ(orphy_read_bit(open.session(), 0, &bit), ORPHY_ERR_SILENT);
  EXPECT_EQ(orphy_read_raw(open.session(), 0, &count), ORPHY_ERR_SILENT);
  // Nothing is written on failure.
  EXPECT_EQ(volts, -1);
  EXPECT_EQ(bit, -1);
  EXPECT_EQ(count, -1);
}

TEST(LibFaults, GarbageIsNoNumber) {
  OpenBox open({"--misbehave", "garbage"});
  ASSERT_EQ(open.problem(), "");
  double volts = -1;
  int bit = -1;
  EXPECT_EQ(orphy_read_volts(open.session(), 1, &volts), ORPHY_ERR_BAD_REPLY);
  EXPECT_EQ(orphy_read_bit(open.session(), 1, &bit), ORPHY_ERR_BAD_REPLY);
  EXPECT_EQ(volts, -1);
}

TEST(LibFaults, ABitInputThatAnswersNeitherZeroNorOneIsNoBit) {
  OpenBox open({"--binary", "1=7"});
  ASSERT_EQ(open.problem(), "");
  int bit = -1;
  EXPECT_EQ(orphy_read_bit(open.session(), 1, &bit), ORPHY_ERR_BAD_REPLY);
}

TEST(LibFaults, ABoxKilledWhileAReadWaitsLosesThePortAtOnce) {
  OpenBox open({"--misbehave", "silent"});
  ASSERT_EQ(open.problem(), "");
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    open.box().signal(SIGKILL);
  });
  const auto start = Steady::now();
  double volts = -1;
  const orphy_status status = orphy_read_volts(open.session(), 0, &volts);
  const double waited = seconds_since(start);
  killer.join();
  EXPECT_EQ(status, ORPHY_ERR_PORT_LOST) << last_error();
  // The 0.1 s pause, then the wait ends with the line, not at the 1 s limit.
  EXPECT_LT(waited, 1.0);
  EXPECT_NE(last_error().find("went away"), std::string::npos) << last_error();

  // Every later exchange says so too, without waiting; a reopen finds no port.
  EXPECT_EQ(orphy_set_level(open.session(), 3), ORPHY_ERR_PORT_LOST);
  EXPECT_EQ(orphy_read_bit(open.session(), 0, nullptr), ORPHY_ERR_ARGUMENT);
  int bit = -1;
  EXPECT_EQ(orphy_read_bit(open.session(), 0, &bit), ORPHY_ERR_PORT_LOST);
  EXPECT_EQ(orphy_reopen(open.session()), ORPHY_ERR_NO_PORT);
  // After a reopen that failed the port is still no port: no wait either.
  const auto after_reopen = Steady::now();
  EXPECT_EQ(orphy_read_bit(open.session(), 0, &bit), ORPHY_ERR_PORT_LOST);
  EXPECT_LT(seconds_since(after_reopen), 0.05);
}

TEST(LibFaults, ABoxThatVanishesHalfwayThroughItsReplyLosesThePort) {
  OpenBox open({"--analog", "0=128", "--misbehave", "vanish"});
  ASSERT_EQ(open.problem(), "");
  double volts = -1;
  EXPECT_EQ(orphy_read_volts(open.session(), 0, &volts), ORPHY_ERR_PORT_LOST) << last_error();
  EXPECT_EQ(volts, -1);
}

TEST(LibFaults, AFarEndClosedWhileAReadWaitsLosesThePort) {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  orphy_box* box = nullptr;
  ASSERT_EQ(orphy_open(name, &box), ORPHY_OK) << last_error();
  std::thread far_end([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(master);
  });
  int count = -1;
  double volts = -1;
  const orphy_status raw = orphy_read_raw(box, 0, &count);  // 0.2 s: still there
  const orphy_status read = orphy_read_volts(box, 0, &volts);
  far_end.join();
  EXPECT_EQ(raw, ORPHY_ERR_SILENT);
  EXPECT_EQ(read, ORPHY_ERR_PORT_LOST) << last_error();
  EXPECT_EQ(orphy_close(box), ORPHY_OK);
}

// The adapter comes back (the link now leads to a new terminal): a reopen
// finds it, and the session reads again with what it remembered.
TEST(LibFaults, AReopenFindsThePortOnceItIsBack) {
  char folder[] = "/tmp/orphy-lib-reopen-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string link = std::string(folder) + "/adapter";
  int first_master = -1, first_slave = -1, second_master = -1, second_slave = -1;
  char first_name[128] = {}, second_name[128] = {};
  ASSERT_EQ(openpty(&first_master, &first_slave, first_name, nullptr, nullptr), 0);
  ASSERT_EQ(symlink(first_name, link.c_str()), 0);
  orphy_box* box = nullptr;
  ASSERT_EQ(orphy_open(link.c_str(), &box), ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_set_level(box, 77), ORPHY_OK);
  close(first_slave);
  close(first_master);
  EXPECT_EQ(orphy_set_level(box, 78), ORPHY_ERR_PORT_LOST);

  ASSERT_EQ(openpty(&second_master, &second_slave, second_name, nullptr, nullptr), 0);
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(second_name, link.c_str()), 0);
  ASSERT_EQ(orphy_reopen(box), ORPHY_OK) << last_error();
  ASSERT_EQ(write(second_master, "1\r", 2), 2);  // drained: the command comes first
  std::thread box_end([&] {
    char command[16] = {};
    for (std::size_t got = 0; got < 8;) {
      const ssize_t n = read(second_master, command + got, 8 - got);
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
    }
    (void)!write(second_master, "1\r", 2);
  });
  int bit = -1;
  EXPECT_EQ(orphy_read_bit(box, 2, &bit), ORPHY_OK) << last_error();
  box_end.join();
  EXPECT_EQ(bit, 1);
  int level = -1;
  ASSERT_EQ(orphy_output_level(box, &level), ORPHY_OK);
  EXPECT_EQ(level, 77);  // 78 never reached the line
  EXPECT_EQ(orphy_close(box), ORPHY_OK);
  close(second_slave);
  close(second_master);
  unlink(link.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace orphy::lib_tests
