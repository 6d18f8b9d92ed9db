// The native port on a real pseudo-terminal: line settings as the kernel
// keeps them, raw bytes both ways, the 255-byte reads, and a far end that
// stops reading or goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "serial/serial_port.h"
#include "tests/unit/serial/pty_pair.h"

namespace orphy {
namespace {

using namespace std::string_view_literals;
using Steady = std::chrono::steady_clock;
using testing::PtyPair;

constexpr auto front_end_settings = "baud=9600 parity=n data=8 stop=1\0"sv;

std::string every_byte_value(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // Cooked, 2400 baud, two stop bits: a state that no case asks for.
    termios t = pty.line();
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    t.c_cflag |= CSTOPB;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_oflag |= OPOST | ONLCR;
    t.c_iflag |= ICRNL | IXON;
    pty.set_line(t);
    port_name = pty.slave_path();
  }
  void TearDown() override {
    port_close();
    reset_port_configuration();
  }

  void open_with(std::string_view settings) {
    line_settings = settings;
    port_open();
  }

  // Waits (sleeping on the port) until `count` bytes wait or 5 s pass.
  bool await_waiting(std::uint16_t count) {
    const auto limit = Steady::now() + std::chrono::seconds(5);
    while (port_bytes_waiting() < count) {
      const auto now = Steady::now();
      if (now >= limit) return false;
      port_wait_readable(0.05);
    }
    return true;
  }

  PtyPair pty;
};

struct KeptSettings {
  std::string_view text;
  speed_t speed;
  bool two_stop_bits;
};

class PtySettings : public PtyPort, public ::testing::WithParamInterface<KeptSettings> {};

TEST_P(PtySettings, RateStopBitsAndRawModeReachTheTerminal) {
  const KeptSettings c = GetParam();
  open_with(c.text);

  const termios t = pty.line();
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(cfgetispeed(&t), c.speed);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PtySettings,
    ::testing::Values(KeptSettings{front_end_settings, B9600, false},
                      KeptSettings{default_line_settings, B1200, false},
                      KeptSettings{"9600,n,8,1"sv, B9600, false},
                      KeptSettings{"baud=4800 parity=n data=8 stop=2"sv, B4800, true},
                      // Read up to the NUL: an empty text, which sets one stop bit.
                      KeptSettings{"\0baud=9600"sv, B2400, false},
                      // Unreadable: rate and stop bits as they were, raw all the same.
                      KeptSettings{"baud=fast\0"sv, B2400, true}));

TEST_F(PtyPort, BytesGoOutUnchanged) {
  open_with(front_end_settings);
  const std::string all = every_byte_value(256);
  port_write(all);
  std::string got;
  const auto limit = Steady::now() + std::chrono::seconds(5);
  while (got.size() < all.size() && Steady::now() < limit) got += pty.master_receive();
  EXPECT_EQ(got, all);
}

TEST_F(PtyPort, ThreeHundredBytesOfEveryValueComeInAs255Then45) {
  open_with(front_end_settings);
  const std::string sent = every_byte_value(300);
  pty.master_send(sent);
  ASSERT_TRUE(await_waiting(300));

  EXPECT_EQ(port_bytes_waiting(), 300);
  const std::string first = port_read_available();
  const std::string second = port_read_available();

  EXPECT_EQ(first, sent.substr(0, 255));
  EXPECT_EQ(second, sent.substr(255));
  EXPECT_EQ(port_read_available(), "");
}

TEST_F(PtyPort, AReplyEndsTheWaitAtOnce) {
  open_with(front_end_settings);
  std::thread box([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.master_send("128\r");
  });
  const auto start = Steady::now();
  port_wait_readable(20.0);
  const auto waited = Steady::now() - start;
  box.join();

  // Returned because the bytes came, long before its limit.
  EXPECT_LT(waited, std::chrono::seconds(20));
  ASSERT_TRUE(await_waiting(4));
  EXPECT_EQ(port_read_available(), "128\r");
}

TEST_F(PtyPort, AWriteTheLineCannotTakeEndsAfterTheTimeOutAndDropsTheRest) {
  port_timeout_ms = 200;
  open_with(front_end_settings);
  // Nobody reads the master: the pseudo-terminal fills up long before this.
  const std::string big = every_byte_value(1 << 20);

  port_write(big);  // must return

  std::string got;
  for (std::string more; !(more = pty.master_receive(0.2)).empty();) got += more;
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), big.size());
  EXPECT_EQ(got, big.substr(0, got.size()));
  // The line works again once it is read.
  port_write("XEA 3\r");
  EXPECT_EQ(pty.master_receive(), "XEA 3\r");
}

TEST_F(PtyPort, AVanishedFarEndIsSilentAndWaitingDoesNotSpin) {
  open_with(front_end_settings);
  pty.master_send("12");
  ASSERT_TRUE(await_waiting(2));
  pty.hang_up();

  port_write("XEA 3\r");
  EXPECT_EQ(port_bytes_waiting(), 0);
  EXPECT_EQ(port_read_available(), "");

  // A reply collection loop for 0.3 s: each wait must sleep out its time.
  const double cpu_before = testing::process_cpu_seconds();
  const auto limit = Steady::now() + std::chrono::milliseconds(300);
  int rounds = 0;
  for (auto now = Steady::now(); now < limit; now = Steady::now()) {
    ++rounds;
    ASSERT_EQ(port_read_available(), "");
    port_wait_readable(std::chrono::duration<double>(limit - now).count());
  }
  const double cpu_used = testing::process_cpu_seconds() - cpu_before;
  EXPECT_LE(rounds, 5);
  EXPECT_LT(cpu_used, 0.15);  // a spinning loop would use about 0.3 s
}

TEST_F(PtyPort, CloseLetsTheNextProgramOpenThePort) {
  open_with(front_end_settings);
  port_close();
  open_with(front_end_settings);
  pty.master_send("7\r");
  ASSERT_TRUE(await_waiting(2));
  EXPECT_EQ(port_read_available(), "7\r");
}

}  // namespace
}  // namespace orphy
