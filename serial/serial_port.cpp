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
}

void set_port_backend(const PortBackend* backend) { installed_backend = backend; }

const PortBackend& active_port_backend() {
  return installed_backend ? *installed_backend : platform_port_backend();
}

void reset_port_configuration() {
  port_name = default_port_name;
  line_settings = default_line_settings;
  port_timeout_ms = default_port_timeout_ms;
}

void port_open() {
  // The system wants a NUL-terminated name; longer names than this are no port.
  std::array<char, 512> name{};
  const std::size_t length = std::min(port_name.size(), name.size() - 1);
  std::copy_n(port_name.begin(), length, name.begin());
  active_port_backend().open(name.data(), line_settings, port_timeout_ms);
}

void port_write(std::string_view bytes) { active_port_backend().write(bytes); }

std::uint16_t port_bytes_waiting() {
  return static_cast<std::uint16_t>(active_port_backend().bytes_waiting() & 0xFFFFu);
}

std::string port_read_available() {
  if (port_bytes_waiting() == 0) return {};
  // Asked again: more may have come in since the first look.
  const std::size_t wanted = std::min<std::size_t>(port_bytes_waiting(), port_read_limit);
  std::array<char, port_read_limit> buffer;
  const std::size_t got = active_port_backend().read(buffer.data(), wanted);
  return std::string(buffer.data(), std::min(got, wanted));
}

void port_close() { active_port_backend().close(); }

void port_wait_readable(double max_seconds) { active_port_backend().wait_readable(max_seconds); }

}  // namespace orphy
