/*
 * Applies the portable port rules on top of whichever backend is active, and holds the process's
 * own port with its configuration. Each operation looks the backend up afresh and passes it the
 * port's handle, so a backend must be installed before the open whose handle it is to work on. The
 * port_ functions forward to process_serial_port.
 */
#include "serial/serial_port.h"

#include <algorithm>
#include <array>

#include "serial/port_backend.h"

namespace orphy {

constinit std::string_view port_name = default_port_name;
constinit std::string_view line_settings = default_line_settings;
constinit std::uint16_t port_timeout_ms = default_port_timeout_ms;

namespace {
constinit const PortBackend* installed_backend = nullptr;
}  // namespace

constinit SerialPort process_serial_port;

void set_port_backend(const PortBackend* backend) { installed_backend = backend; }

const PortBackend& active_port_backend() {
  return installed_backend ? *installed_backend : platform_port_backend();
}

PortOpenResult SerialPort::open(std::string_view name, std::string_view settings, std::uint16_t timeout_ms) {
  // The system wants a NUL-terminated name.
  std::array<char, port_name_limit + 1> terminated{};
  // At most 511 characters are copied into 512 zeroed ones, so a NUL always follows the name.
  const std::size_t length = std::min(name.size(), port_name_limit);
  std::copy_n(name.begin(), length, terminated.begin());
  return active_port_backend().open(handle_, terminated.data(), settings, timeout_ms);
}

void SerialPort::write(std::string_view bytes) { active_port_backend().write(handle_, bytes); }

std::uint16_t SerialPort::bytes_waiting() {
  // Only the low 16 bits count: 65536 waiting bytes give 0, and read_available then reads nothing.
  return static_cast<std::uint16_t>(active_port_backend().bytes_waiting(handle_) & 0xFFFFu);
}

std::string SerialPort::read_available() {
  if (bytes_waiting() == 0) return {};
  // Asked again: more may have come in since the first look.
  const std::size_t wanted = std::min<std::size_t>(bytes_waiting(), port_read_limit);
  std::array<char, port_read_limit> buffer;
  const std::size_t got = active_port_backend().read(handle_, buffer.data(), wanted);
  // The buffer is not initialised, so only the bytes reported as read are copied, and never more
  // than were asked for.
  return std::string(buffer.data(), std::min(got, wanted));
}

void SerialPort::close() { active_port_backend().close(handle_); }

void SerialPort::wait_readable(double max_seconds) { active_port_backend().wait_readable(handle_, max_seconds); }

// An open port keeps its line as it is; the defaults take effect at the next port_open.
void reset_port_configuration() {
  port_name = default_port_name;
  line_settings = default_line_settings;
  port_timeout_ms = default_port_timeout_ms;
}

PortOpenResult port_open() { return process_serial_port.open(port_name, line_settings, port_timeout_ms); }
void port_write(std::string_view bytes) { process_serial_port.write(bytes); }
std::uint16_t port_bytes_waiting() { return process_serial_port.bytes_waiting(); }
std::string port_read_available() { return process_serial_port.read_available(); }
void port_close() { process_serial_port.close(); }
void port_wait_readable(double max_seconds) { process_serial_port.wait_readable(max_seconds); }

}  // namespace orphy
