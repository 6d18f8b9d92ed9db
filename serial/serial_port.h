// The one serial port of the process: configuration values and the five
// operations the device exchange uses. Nothing here reports failure; a port
// that is missing or held elsewhere simply sends nowhere and receives nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orphy {

// Configuration, read only by port_open. The texts are views of storage that
// outlives the port (string literals in practice).
extern std::string_view port_name;
extern std::string_view line_settings;  // stored with one trailing NUL
extern std::uint16_t port_timeout_ms;

inline constexpr std::string_view default_port_name = "Com2:";
inline constexpr std::string_view default_line_settings{"baud=1200 parity=e data=7 stop=1\0", 33};
inline constexpr std::uint16_t default_port_timeout_ms = 1000;

// Queue sizes asked of the system, and the most one read takes.
inline constexpr std::uint32_t port_queue_size = 256;
inline constexpr std::size_t port_read_limit = 255;

void port_open();
void port_write(std::string_view bytes);
std::uint16_t port_bytes_waiting();
std::string port_read_available();
void port_close();

// Blocks until received bytes are waiting or max_seconds have passed, so that
// reply collection sleeps instead of polling. Returns early on data only.
void port_wait_readable(double max_seconds);

// Returns the configuration values to the unit's defaults.
void reset_port_configuration();

}  // namespace orphy
