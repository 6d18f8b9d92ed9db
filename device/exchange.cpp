#include "device/exchange.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "clock/clock.h"
#include "device/reply_number.h"
#include "device/values.h"

namespace orphy {
namespace {

constexpr char carriage_return = '\r';

// Sleeps for what is left of a wait, never for nothing: at exactly the
// deadline the clock must still move on.
double time_left(double limit, double elapsed) { return std::max(limit - elapsed, wait_quantum_seconds); }

}  // namespace

constinit const std::array<const char*, 8> channel_digits{"0", "1", "2", "3", "4", "5", "6", "7"};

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

std::string keep_number_chars(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c == '+' || (c >= '-' && c <= '9')) kept += c;
  }
  return kept;
}

bool has_line_noise(std::string_view reply) {
  for (const char c : reply.substr(0, reply.find(carriage_return))) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte >= 0x7F) return true;
  }
  return false;
}

void Box::copy_into_name_buffer(std::string_view text) {
  const std::size_t length = std::min({text.find('\0'), text.size(), name_buffer_size - 1});
  std::memcpy(name_text_, text.data(), length);
  name_text_[length] = '\0';
}

void Box::drain_input() {
  while (!port_->read_available().empty()) {
  }
}

void Box::send_command(std::string_view command) {
  // The CR is lost when the command fills the buffer: the box then gets a
  // cut, unterminated line, as it always has.
  command_length_ = std::min(command.size(), command_buffer_capacity);
  std::memcpy(command_text_, command.data(), command_length_);
  if (command_length_ < command_buffer_capacity) command_text_[command_length_++] = carriage_return;
  port_->write(command_buffer());
}

void Box::send_again() { port_->write(command_buffer()); }

std::string Box::read_once() { return port_->read_available(); }

Reply Box::collect_reply() {
  const double start = monotonic_seconds();
  std::string collected;
  // Marks that a collection started, for the name texts made from it.
  std::memset(name_text_, 0xE0, 8);
  name_text_[8] = '\0';
  bool terminated = false;
  for (;;) {
    const std::string piece = port_->read_available();
    collected += piece;
    // The CR is looked for before the time: a CR brought by the read that
    // ends the second still counts. Only the new piece is searched, so a
    // flood costs no more than what it brings.
    terminated = piece.find(carriage_return) != std::string::npos;
    if (terminated) break;
    if (stop_when_lost_ && port_->lost()) break;
    const double elapsed = monotonic_seconds() - start;
    if (elapsed > reply_time_limit_seconds) break;
    port_->wait_readable(time_left(reply_time_limit_seconds, elapsed));
  }
  collected_reply_ = std::move(collected);
  if (!terminated) return {Reply::Kind::no_terminator, 0.0};

  const bool noisy = has_line_noise(collected_reply_);
  const ReplyNumber number = read_reply_number(keep_number_chars(collected_reply_));
  switch (number.kind) {
    case ReplyNumber::Kind::value: return {Reply::Kind::number, number.value, noisy};
    case ReplyNumber::Kind::overflow: return {Reply::Kind::overflow, 0.0, noisy};
    case ReplyNumber::Kind::not_a_number: break;
  }
  return {Reply::Kind::not_a_number, 0.0, noisy};
}

double Box::read_reply_value() {
  const Reply reply = collect_reply();
  switch (reply.kind) {
    case Reply::Kind::number: return reply.value;
    case Reply::Kind::no_terminator:
      return static_cast<double>(NO_TERMINATOR_BASE) - static_cast<double>(collected_reply_.size());
    case Reply::Kind::overflow: record_fp_fault(FpFault::overflow); break;
    case Reply::Kind::not_a_number: break;
  }
  return BAD_NUMBER;
}

Reading Box::ask_number(double pause, std::string_view command) {
  if (line_down()) return {Outcome::port_lost, 0.0};
  pause_seconds(pause);
  drain_input();
  send_command(command);
  const Reply reply = collect_reply();
  if (reply.kind == Reply::Kind::number && !reply.noisy) return {Outcome::done, reply.value};
  // A line that went away explains a missing reply better than the reply.
  if (port_->lost()) return {Outcome::port_lost, 0.0};
  return {reply.kind == Reply::Kind::no_terminator ? Outcome::silent : Outcome::not_a_number, 0.0};
}

// The default session's exchange.
std::string_view command_buffer() { return default_box().command_buffer(); }
const std::string& last_reply() { return default_box().last_reply(); }
char* name_buffer() { return default_box().name_buffer(); }
void copy_into_name_buffer(std::string_view text) { default_box().copy_into_name_buffer(text); }
void drain_input() { default_box().drain_input(); }
void send_command(std::string_view command) { default_box().send_command(command); }
double read_reply_value() { return default_box().read_reply_value(); }

void reset_exchange_state() {
  Box& box = default_box();
  box.reset_exchange_texts();
}

}  // namespace orphy
