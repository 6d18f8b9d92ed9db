// A serial port: the five operations the device exchange uses, on one
// handle. Nothing but open reports failure: a port that is missing, held
// elsewhere or gone simply sends nowhere and receives nothing.
//
// The process's own port (the one the five programs and the export
// table use) comes with its configuration values and free functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/port_backend.h"
#include "serial/port_open_result.h"

namespace orphy {

// Queue sizes asked of the system, and the most one read takes.
inline constexpr std::uint32_t port_queue_size = 256;
inline constexpr std::size_t port_read_limit = 255;
// Longest name handed to the system; longer names are cut, and so no port.
inline constexpr std::size_t port_name_limit = 511;

// The line settings of the programs' front end and of library sessions,
// stored with their NUL.
inline constexpr std::string_view front_end_line_settings{"baud=9600 parity=n data=8 stop=1\0", 33};

class SerialPort {
 public:
  constexpr SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Closes what was open, then opens `name` ("ComN:" or a path).
  PortOpenResult open(std::string_view name, std::string_view line_settings, std::uint16_t timeout_ms);
  void write(std::string_view bytes);
  std::uint16_t bytes_waiting();
  std::string read_available();
  void close();
  // Blocks until received bytes are waiting or max_seconds have passed, so
  // that reply collection sleeps instead of polling. Returns early on data
  // (or, with return_when_lost, on a lost line) only.
  void wait_readable(double max_seconds);

  bool is_open() const { return handle_.system != -1; }
  // The line hung up or failed since it was opened (sticky until reopened).
  bool lost() const { return handle_.lost; }
  void set_return_when_lost(bool on) { handle_.return_when_lost = on; }
  // Before open: waits block until the first byte (see PortHandle).
  void set_event_waits(bool on) { handle_.event_waits = on; }

 private:
  PortHandle handle_{};
};

// The process's port.
extern SerialPort process_serial_port;
inline SerialPort& process_port() { return process_serial_port; }

// Configuration of the process's port, read only by port_open. The texts are
// views of storage that outlives the port (string literals in practice).
extern std::string_view port_name;
extern std::string_view line_settings;  // stored with one trailing NUL
extern std::uint16_t port_timeout_ms;

inline constexpr std::string_view default_port_name = "Com2:";
inline constexpr std::string_view default_line_settings{"baud=1200 parity=e data=7 stop=1\0", 33};
inline constexpr std::uint16_t default_port_timeout_ms = 1000;

// The process's port with the configuration above.
PortOpenResult port_open();
void port_write(std::string_view bytes);
std::uint16_t port_bytes_waiting();
std::string port_read_available();
void port_close();
void port_wait_readable(double max_seconds);

// Returns the configuration values to the unit's defaults.
void reset_port_configuration();

}  // namespace orphy
