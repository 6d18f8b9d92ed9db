// The pulled cable: the port goes away at its time, an open port sees the
// hang-up, and a new one comes back at the same link path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/box/box_process.h"

namespace orphy::box_tests {
namespace {

using Steady = std::chrono::steady_clock;

bool link_exists(const std::string& path) {
  struct stat facts {};
  // lstat looks at the link itself, so a link whose port has vanished still counts as there; stat
  // would follow it and fail.
  return lstat(path.c_str(), &facts) == 0;
}

// Waits up to `seconds` for the link to be there (or gone).
bool wait_for_link(const std::string& path, bool present, double seconds) {
  const auto limit = Steady::now() + std::chrono::duration<double>(seconds);
  while (link_exists(path) != present) {
    if (Steady::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Sends a read command on an open port and collects the reply up to its CR.
std::string exchange(int fd, const std::string& command) {
  // The descriptor does not block, so a short write is possible and is treated as a failure.
  if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return "write failed";
  std::string reply;
  const auto limit = Steady::now() + std::chrono::seconds(2);
  // The reply may arrive in several reads. If no CR comes within 2 s, the part received so far is
  // returned, and the caller's comparison shows it.
  while (reply.find('\r') == std::string::npos && Steady::now() < limit) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 50) <= 0) continue;
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return "read failed";
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  return reply;
}

TEST(BoxUnplug, ThePortGoesAwayAndAnOpenPortSeesTheHangUp) {
  RunningBox box({"--analog", "3=128", "--unplug-after", "400"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  // O_NOCTTY keeps the port from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // the read after the hang-up from hanging the test.
  const int fd = open(box.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // This exchange has to be over before the 400 ms are up; it proves that the port worked before
  // it went away.
  EXPECT_EQ(exchange(fd, "XEA 3\r"), "128\r");

  ASSERT_TRUE(wait_for_link(box.link(), false, 3.0)) << "the link is still there";
  pollfd watched{fd, POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 1000), 1);
  // poll reports POLLHUP without being asked for it, so POLLIN alone in the events is enough.
  EXPECT_TRUE(watched.revents & POLLHUP) << "revents " << watched.revents;
  char byte = 0;
  // After a hang-up a read may give end of file or an error; both are accepted, but no byte may
  // come.
  EXPECT_LE(read(fd, &byte, 1), 0);
  close(fd);
  // ENOENT shows that the name itself is gone, not merely that the port behind it no longer
  // answers.
  EXPECT_LT(open(box.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
  EXPECT_EQ(errno, ENOENT);
  // Without --replug-after it stays away.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(link_exists(box.link()));
}

TEST(BoxUnplug, ItComesBackAtTheSameLinkAndAnswersAgain) {
  // The last argument leaves out --quiet, because the test reads the box's unplug messages at the
  // end.
  RunningBox box({"--analog", "3=128", "--unplug-after", "200", "--replug-after", "300"}, false);
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const auto started = Steady::now();
  ASSERT_TRUE(wait_for_link(box.link(), false, 3.0));
  const auto unplugged = Steady::now();
  ASSERT_TRUE(wait_for_link(box.link(), true, 3.0));
  const double away = std::chrono::duration<double>(Steady::now() - unplugged).count();
  // The clock here starts after the ready line was read, later than the box itself was ready, and
  // the link is polled every 5 ms. The bounds therefore sit below the nominal times: 0.15 s for
  // 200 ms and 0.2 s for 300 ms.
  EXPECT_GT(std::chrono::duration<double>(unplugged - started).count(), 0.15);
  EXPECT_GT(away, 0.2);

  const int fd = open(box.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(exchange(fd, "XEA 3\r"), "128\r");
  close(fd);
  const std::string log = box.output(0.2);
  EXPECT_NE(log.find("orphy-box: unplugged"), std::string::npos) << log;
  EXPECT_NE(log.find("orphy-box: plugged in again"), std::string::npos) << log;
  box.signal(SIGTERM);
  EXPECT_EQ(box.wait_for_end(), 0);
  EXPECT_FALSE(link_exists(box.link())) << "the link of the new port is removed at the end";
}

// A test that pulls the cable when its program has shown it runs, however
// long that program took to start.
TEST(BoxUnplug, OnSignalItGoesAwayThenAndComesBackEachTime) {
  RunningBox box({"--analog", "3=128", "--unplug-on-signal", "--replug-after", "300"}, false);
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  // Half a second without a signal shows that time alone does not pull the cable in this mode.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(link_exists(box.link())) << "gone before the signal";
  const int fd = open(box.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(exchange(fd, "XEA 3\r"), "128\r");

  // Two rounds show that the port which came back can be pulled like the first one.
  for (int pull = 0; pull < 2; ++pull) {
    SCOPED_TRACE(pull);
    const auto signalled = Steady::now();
    box.signal(SIGUSR2);
    ASSERT_TRUE(wait_for_link(box.link(), false, 3.0)) << "the link is still there";
    ASSERT_TRUE(wait_for_link(box.link(), true, 3.0)) << "never back";
    // The time is taken before the signal is sent, so it includes the whole 300 ms away; 0.25 s
    // leaves some room.
    EXPECT_GT(std::chrono::duration<double>(Steady::now() - signalled).count(), 0.25);
  }
  pollfd watched{fd, POLLIN, 0};
  // fd was opened before the first pull and stays with that port. It does not follow the link to
  // the new one, so it must still report the hang-up, and the link has to be opened afresh.
  ASSERT_EQ(poll(&watched, 1, 1000), 1);
  EXPECT_TRUE(watched.revents & POLLHUP) << "the first port's hang-up: revents " << watched.revents;
  close(fd);
  const int again = open(box.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(again, 0);
  EXPECT_EQ(exchange(again, "XEA 3\r"), "128\r");
  close(again);
  const std::string log = box.output(0.2);
  EXPECT_NE(log.find("orphy-box: unplugged"), std::string::npos) << log;
  box.signal(SIGTERM);
  EXPECT_EQ(box.wait_for_end(), 0);
}

TEST(BoxUnplug, ReplugWithoutUnplugIsRefused) {
  // The arguments are refused before the box runs, so a fixed link path does no harm here.
  const Finished run = run_box_to_end({"--link", "/tmp/orphy-box-unused-link", "--replug-after", "100"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("--replug-after wants --unplug-after or --unplug-on-signal"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace orphy::box_tests
