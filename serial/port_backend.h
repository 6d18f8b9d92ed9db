// The narrow interface every serial backend implements (termios, kernel32,
// or the scripted fake of the unit tests). Each operation works on the
// handle of one port, so a process can hold several. The portable rules of
// the port (low 16 bits of the count, at most 255 bytes a read, no read when
// nothing waits) live above it in serial_port.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "serial/port_open_result.h"

namespace orphy {

// What a backend keeps of one port. Constant-initialisable: the process's
// port exists before any constructor could run.
struct PortHandle {
  // The descriptor, or the HANDLE as an integer; -1 (INVALID_HANDLE_VALUE
  // on Windows) when no port is open.
  std::intptr_t system = -1;
  std::uint16_t write_timeout_ms = 0;
  // The line reported a hang-up or an I/O error since it was opened: the
  // device has gone (adapter pulled out, far end of a pseudo-terminal closed).
  bool lost = false;
  // A wait on a lost line returns at once instead of sleeping out its time.
  bool return_when_lost = false;
  // The count the system last reported (kernel32 keeps it in a record that
  // a failed query leaves as it was).
  std::uint32_t last_count = 0;
  // Waits block in the system until the first byte comes, instead of
  // looking every millisecond. Library sessions only: the programs and the
  // export table keep their calls exactly as they were.
  bool event_waits = false;
  // A byte that such a wait took off the line, handed out first by the
  // next read; -1 when none.
  std::int16_t held_byte = -1;
};

struct PortBackend {
  // name is NUL-terminated; mode_text is read up to its first NUL. Closes
  // what the handle held first.
  PortOpenResult (*open)(PortHandle& port, const char* name, std::string_view mode_text,
                         std::uint16_t timeout_ms);
  // Sends what the line takes within the write time-out; drops the rest.
  void (*write)(PortHandle& port, std::string_view bytes);
  // Received bytes waiting, as the system counts them (not yet truncated).
  std::uint32_t (*bytes_waiting)(PortHandle& port);
  // Reads at most `count` bytes that are already waiting; returns how many.
  std::size_t (*read)(PortHandle& port, char* buffer, std::size_t count);
  void (*close)(PortHandle& port);
  // Sleeps until bytes wait or max_seconds pass; never spins.
  void (*wait_readable)(PortHandle& port, double max_seconds);
};

// The backend compiled for this platform.
const PortBackend& platform_port_backend();

// Tests install a fake; nullptr restores the platform backend.
void set_port_backend(const PortBackend* backend);
const PortBackend& active_port_backend();

}  // namespace orphy
