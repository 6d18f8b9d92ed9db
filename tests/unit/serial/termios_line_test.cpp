// The termios settings the native backend builds from a mode text. Size and
// parity are checked here on the structure: a pseudo-terminal forces eight
// bits without parity whatever it is given, so they cannot be seen there.
#include <gtest/gtest.h>

#include <string_view>

#include "serial/termios_line.h"

namespace orphy {
namespace {

using namespace std::string_view_literals;

constexpr tcflag_t parity_bits = PARENB | PARODD | CMSPAR;

// A cooked line at 2400 baud, 6 bits, odd parity, two stop bits, with flow
// control: what a port might hold before the program comes.
termios cooked_line() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | BRKINT | INPCK;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cflag = CS6 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 5;
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  return t;
}

struct LineCase {
  std::string_view text;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;
  bool two_stop_bits;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) {
  return out << '"' << c.text.substr(0, c.text.find('\0')) << '"';
}

class ConfigureLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConfigureLine, SetsTheFrameAndRawMode) {
  const LineCase c = GetParam();
  termios t = cooked_line();

  configure_line(t, c.text);

  EXPECT_EQ(cfgetispeed(&t), c.speed);
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(t.c_cflag & CSIZE, c.size);
  EXPECT_EQ(t.c_cflag & parity_bits, c.parity);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
  // Raw whatever the text: bytes pass unchanged, nothing waits for a modem line.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | BRKINT | INPCK), 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConfigureLine,
    ::testing::Values(
        LineCase{"baud=9600 parity=n data=8 stop=1\0"sv, B9600, CS8, 0, false},
        LineCase{"baud=1200 parity=e data=7 stop=1\0"sv, B1200, CS7, PARENB, false},
        LineCase{"9600,n,8,1"sv, B9600, CS8, 0, false},
        LineCase{"96,e,7,2"sv, B9600, CS7, PARENB, true},
        LineCase{"baud=300 parity=m data=5 stop=1.5"sv, B300, CS5, PARENB | PARODD | CMSPAR, true},
        LineCase{"baud=300 parity=s data=5 stop=1"sv, B300, CS5, PARENB | CMSPAR, false},
        // Only the rate is named: size and parity stay, stop bits become one.
        LineCase{"baud=19200"sv, B19200, CS6, PARENB | PARODD, false},
        LineCase{"baud=110"sv, B110, CS6, PARENB | PARODD, true},
        LineCase{""sv, B2400, CS6, PARENB | PARODD, false},
        // Unreadable, or a rate the system cannot run: the frame and rate stay.
        LineCase{"baud=fast\0"sv, B2400, CS6, PARENB | PARODD, true},
        LineCase{" baud=9600"sv, B2400, CS6, PARENB | PARODD, true},
        LineCase{"baud=12345 parity=n data=8 stop=1"sv, B2400, CS6, PARENB | PARODD, true}));

}  // namespace
}  // namespace orphy
