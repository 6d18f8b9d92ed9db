/*
 * Opens a port through the driver's own serial functions, so that tests talk to the box by the
 * same code path. The constructor sets the port's name and line settings before it opens it, and
 * the destructor closes it before it resets them. These settings are not members of the class, so
 * two objects alive at once would share them. Replies are gathered read by read, and joined()
 * turns them into one string.
 */
#include "tests/box/driver_port.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "serial/serial_port.h"

namespace orphy::box_tests {

using Steady = std::chrono::steady_clock;

DriverPort::DriverPort(const std::string& path) : path_(path) {
  port_name = path_;
  // The length 33 is 32 characters of text plus the closing NUL, which a string_view made from the
  // pointer alone would leave out.
  line_settings = std::string_view("baud=9600 parity=n data=8 stop=1\0", 33);
  port_open();
}

DriverPort::~DriverPort() {
  port_close();
  reset_port_configuration();
}

void DriverPort::send(const std::string& bytes) { port_write(bytes); }

std::vector<std::string> DriverPort::collect(int carriage_returns, double seconds) {
  std::vector<std::string> pieces;
  int seen = 0;
  const auto limit = Steady::now() + std::chrono::duration<double>(seconds);
  for (auto now = Steady::now(); now < limit && seen < carriage_returns; now = Steady::now()) {
    std::string piece = port_read_available();
    if (piece.empty()) {
      // The wait gets only the time that is left, so repeated empty reads cannot stretch the total
      // beyond the limit by a full wait each.
      port_wait_readable(std::chrono::duration<double>(limit - now).count());
      continue;
    }
    // One read may bring several CRs. The piece is kept whole, so the result can hold more than
    // the number asked for.
    seen += static_cast<int>(std::count(piece.begin(), piece.end(), '\r'));
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::string DriverPort::reply(int carriage_returns, double seconds) {
  return joined(collect(carriage_returns, seconds));
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const auto& piece : pieces) all += piece;
  return all;
}

}  // namespace orphy::box_tests
