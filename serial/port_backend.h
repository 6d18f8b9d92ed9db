// The narrow interface every serial backend implements (termios, kernel32,
// or the scripted fake of the unit tests). The portable rules of the port
// (low 16 bits of the count, at most 255 bytes a read, no read when nothing
// waits) live above it in serial_port.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orphy {

struct PortBackend {
  // name is NUL-terminated; mode_text is read up to its first NUL.
  void (*open)(const char* name, std::string_view mode_text, std::uint16_t timeout_ms);
  // Sends what the line takes within the write time-out; drops the rest.
  void (*write)(std::string_view bytes);
  // Received bytes waiting, as the system counts them (not yet truncated).
  std::uint32_t (*bytes_waiting)();
  // Reads at most `count` bytes that are already waiting; returns how many.
  std::size_t (*read)(char* buffer, std::size_t count);
  void (*close)();
  // Sleeps until bytes wait or max_seconds pass; never spins.
  void (*wait_readable)(double max_seconds);
};

// The backend compiled for this platform.
const PortBackend& platform_port_backend();

// Tests install a fake; nullptr restores the platform backend.
void set_port_backend(const PortBackend* backend);
const PortBackend& active_port_backend();

}  // namespace orphy
