#include "device/exchange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "device/clock.h"
#include "device/fp_fault.h"
#include "device/reply_number.h"
#include "device/values.h"
#include "serial/serial_port.h"

namespace orphy {
namespace {

// Constant-initialised: a host that loads the program as a module runs no
// static constructor.
constinit char command_text[command_buffer_capacity] = {};
constinit std::size_t command_length = 0;
constinit std::string collected_reply;
constinit char name_text[name_buffer_size] = {};

constexpr char carriage_return = '\r';

// Sleeps for what is left of a wait, never for nothing: at exactly the
// deadline the clock must still move on.
double time_left(double limit, double elapsed) { return std::max(limit - elapsed, wait_quantum_seconds); }

void mark_collection_started() {
  std::memset(name_text, 0xE0, 8);
  name_text[8] = '\0';
}

}  // namespace

constinit const std::array<const char*, 8> channel_digits{"0", "1", "2", "3", "4", "5", "6", "7"};

std::string_view command_buffer() { return {command_text, command_length}; }

const std::string& last_reply() { return collected_reply; }

char* name_buffer() { return name_text; }

void copy_into_name_buffer(std::string_view text) {
  const std::size_t length = std::min({text.find('\0'), text.size(), name_buffer_size - 1});
  std::memcpy(name_text, text.data(), length);
  name_text[length] = '\0';
}

char channel_character(int n) {
  // Unsigned, so that any channel number wraps instead of overflowing.
  return static_cast<char>(static_cast<unsigned char>(48u + static_cast<unsigned>(n)));
}

void pause_seconds(double seconds) {
  if (std::isnan(seconds)) return;
  const double start = monotonic_seconds();
  for (;;) {
    const double elapsed = monotonic_seconds() - start;
    if (elapsed > seconds) return;
    sleep_seconds(time_left(seconds, elapsed));
  }
}

void drain_input() {
  while (!port_read_available().empty()) {
  }
}

void send_command(std::string_view command) {
  // The CR is lost when the command fills the buffer: the box then gets a
  // cut, unterminated line, as it always has.
  command_length = std::min(command.size(), command_buffer_capacity);
  std::memcpy(command_text, command.data(), command_length);
  if (command_length < command_buffer_capacity) command_text[command_length++] = carriage_return;
  port_write(command_buffer());
}

std::string keep_number_chars(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c == '+' || (c >= '-' && c <= '9')) kept += c;
  }
  return kept;
}

double read_reply_value() {
  const double start = monotonic_seconds();
  std::string collected;
  mark_collection_started();
  bool terminated = false;
  for (;;) {
    const std::string piece = port_read_available();
    collected += piece;
    // The CR is looked for before the time: a CR brought by the read that
    // ends the second still counts. Only the new piece is searched, so a
    // flood costs no more than what it brings.
    terminated = piece.find(carriage_return) != std::string::npos;
    if (terminated) break;
    const double elapsed = monotonic_seconds() - start;
    if (elapsed > reply_time_limit_seconds) break;
    port_wait_readable(time_left(reply_time_limit_seconds, elapsed));
  }
  collected_reply = std::move(collected);

  if (!terminated) {
    return static_cast<double>(NO_TERMINATOR_BASE) - static_cast<double>(collected_reply.size());
  }
  const ReplyNumber number = read_reply_number(keep_number_chars(collected_reply));
  switch (number.kind) {
    case ReplyNumber::Kind::value:
      return number.value;
    case ReplyNumber::Kind::overflow:
      record_fp_fault(FpFault::overflow);
      return BAD_NUMBER;
    case ReplyNumber::Kind::not_a_number:
      break;
  }
  return BAD_NUMBER;
}

void reset_exchange_state() {
  command_length = 0;
  std::memset(command_text, 0, sizeof command_text);
  collected_reply.clear();
  collected_reply.shrink_to_fit();
  std::memset(name_text, 0, sizeof name_text);
}

}  // namespace orphy
