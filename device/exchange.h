// The exchange with the box: pauses, draining stale input, framing commands,
// collecting and reading replies, and the texts the channel operations share.
// The operations are a session's (device/box.h); the free functions here act
// on the default session.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "device/box.h"

namespace orphy {

std::string_view command_buffer();        // the last command as it went out
const std::string& last_reply();          // every byte of the last collection
char* name_buffer();                      // the 84-byte buffer of name texts
void copy_into_name_buffer(std::string_view text);  // up to a NUL, at most 83

// "0" .. "7": the digit that names channel n in a name text.
extern const std::array<const char*, 8> channel_digits;

// Reply limit of read_reply_value and the fixed pauses of the read operations.
inline constexpr double reply_time_limit_seconds = 1.0;

// A wait whose deadline is reached but not passed (elapsed == limit exactly)
// sleeps this much more instead of asking the clock again at once.
inline constexpr double wait_quantum_seconds = 0.0001;

// Sleeps at least `seconds` on the monotonic clock; no session involved.
void pause_seconds(double seconds);
void drain_input();
void send_command(std::string_view command);
double read_reply_value();
std::string keep_number_chars(std::string_view text);

// The channel character of a command: (48 + n) modulo 256.
char channel_character(int n);

// command_buffer, last_reply and name_buffer back to empty.
void reset_exchange_state();

}  // namespace orphy
