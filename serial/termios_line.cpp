#include "serial/termios_line.h"

#include <array>
#include <utility>

namespace orphy {
namespace {

constexpr std::array<std::pair<std::uint32_t, speed_t>, 24> speed_table{{
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {2000000, B2000000},
}};

// The members of c_cflag that carry the character frame.
constexpr tcflag_t frame_flags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

tcflag_t size_flag(int data_bits) {
  switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

tcflag_t parity_flags(Parity parity) {
  switch (parity) {
    case Parity::even: return PARENB;
    case Parity::odd: return PARENB | PARODD;
    case Parity::mark: return PARENB | CMSPAR | PARODD;
    case Parity::space: return PARENB | CMSPAR;
    case Parity::none: break;
  }
  return 0;
}

}  // namespace

bool termios_speed_for(std::uint32_t baud, speed_t& speed) {
  for (const auto& [rate, constant] : speed_table) {
    if (rate != baud) continue;
    speed = constant;
    return true;
  }
  return false;
}

bool apply_line_mode(termios& t, const LineMode& mode) {
  termios changed = t;
  if (mode.baud) {
    speed_t speed{};
    if (!termios_speed_for(*mode.baud, speed)) return false;
    cfsetispeed(&changed, speed);
    cfsetospeed(&changed, speed);
  }
  if (mode.data_bits) changed.c_cflag = (changed.c_cflag & ~CSIZE) | size_flag(*mode.data_bits);
  if (mode.parity)
    changed.c_cflag = (changed.c_cflag & ~(PARENB | PARODD | CMSPAR)) | parity_flags(*mode.parity);
  // termios has one or two stop bits; a UART sends 1.5 where two are asked
  // with five data bits, so 1.5 maps to two.
  if (mode.stop_bits) {
    changed.c_cflag &= ~CSTOPB;
    if (*mode.stop_bits != StopBits::one) changed.c_cflag |= CSTOPB;
  }
  t = changed;
  return true;
}

void configure_line(termios& t, std::string_view mode_text) {
  const tcflag_t frame_before = t.c_cflag & frame_flags;
  cfmakeraw(&t);
  // cfmakeraw forces eight bits without parity; the frame stays the port's
  // except where the text names a value.
  t.c_cflag = (t.c_cflag & ~frame_flags) | frame_before;
  // No hardware or software flow control: the box has neither, and a port
  // waiting for CTS or XON would hold back every write.
  t.c_cflag &= ~CRTSCTS;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(IXOFF | IXANY | INPCK);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (const auto mode = read_mode_text(mode_text)) apply_line_mode(t, *mode);
}

}  // namespace orphy
