/*
 * Reads the analog inputs by sending "XEA " and the channel's character, then either takes a raw
 * count from what has arrived after a fixed delay or scales a reply value to volts. ea and ead
 * report failure through special numbers, while read_count and read_volts return an Outcome beside
 * the value. The name texts go through the session's name buffer, so a later name call can
 * overwrite an earlier result. The free functions forward to the default session.
 */
#include "device/analog_inputs.h"

#include <array>
#include <cstdint>
#include <string>

#include "device/exchange.h"
#include "device/values.h"

namespace orphy {
namespace {

constexpr int analog_input_count = 8;
constexpr double ea_reply_delay_seconds = 0.2;
constexpr double ead_pause_seconds = 0.1;
constexpr std::size_t ea_reply_chars = 10;
constexpr long double full_scale_count = 255.0L;

// Volts for a reading of 255, per channel. 0.1L is the extended value nearest
// one tenth: a double 0.1 would move the last digit of the result.
constexpr std::array<long double, analog_input_count> volts_at_full_scale{5.0L, 5.0L, 5.0L, 5.0L,
                                                                          0.1L, 0.1L, 1.0L, 2.0L};

constexpr const char* empty_text = "";

bool is_analog_input(std::int32_t channel) { return channel >= 0 && channel < analog_input_count; }

std::string read_command(std::int32_t channel) { return std::string("XEA ") + channel_character(channel); }

// A count of 51 on channel 0 gives 51 * 5 / 255 = 1 V. The channel indexes the table unchecked, so
// callers must test it first.
double volts_of(long double reading, std::int32_t channel) {
  return static_cast<double>(reading * volts_at_full_scale[channel] / full_scale_count);
}

// Whether read_integer_prefix finds at least one digit in the text.
bool has_integer_prefix(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t at = text.find_first_not_of(' ');
  if (at != std::string_view::npos && (text[at] == '-' || text[at] == '+')) ++at;
  // The size test also covers npos, which is left when the text is empty or all spaces.
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

}  // namespace

std::int32_t read_integer_prefix(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;

  bool negative = false;
  if (text[at] == '-' || text[at] == '+') {
    negative = text[at] == '-';
    ++at;
  }
  // The magnitude a signed 32-bit value can hold with this sign.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const std::int64_t next = magnitude * 10 + (text[at] - '0');
    // Tested in 64 bits before it is kept, so the digit that would pass the limit ends the
    // reading: "2147483648" gives 214748364 and does not wrap.
    if (next > limit) break;
    magnitude = next;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t Box::ea(std::int32_t channel) {
  drain_input();
  send_command(read_command(channel));
  // Tested only after the send: a refused channel still puts a command on the line, but no reply
  // is awaited.
  if (!is_analog_input(channel)) return REFUSED;
  pause_seconds(ea_reply_delay_seconds);
  const std::string received = read_once();
  return read_integer_prefix(std::string_view(received).substr(0, ea_reply_chars));
}

double Box::ead(std::int32_t channel) {
  pause_seconds(ead_pause_seconds);
  drain_input();
  send_command(read_command(channel));
  if (!is_analog_input(channel)) {
    write_device_line("dans ead\r\n");
    return REFUSED;
  }
  // Failure values are scaled like readings; callers know them scaled.
  return volts_of(read_reply_value(), channel);
}

const char* Box::nea(std::int32_t channel) {
  // The copy is made for a refused channel too, so the buffer changes even when the empty text is
  // returned.
  copy_into_name_buffer(last_reply());
  return is_analog_input(channel) ? name_buffer() : empty_text;
}

const char* Box::nead(std::int32_t channel) {
  if (!is_analog_input(channel)) return empty_text;
  copy_into_name_buffer(std::string("Voie ") + channel_digits[channel] + " (V)");
  return name_buffer();
}

Reading Box::read_volts(int channel) {
  if (!is_analog_input(channel)) return {Outcome::refused, 0.0};
  Reading reading = ask_number(ead_pause_seconds, read_command(channel));
  // Unlike in ead, only a finished reading is scaled; for other outcomes the value stays as
  // ask_number gave it.
  if (reading.outcome == Outcome::done) reading.value = volts_of(reading.value, channel);
  return reading;
}

Reading Box::read_count(int channel) {
  if (!is_analog_input(channel)) return {Outcome::refused, 0.0};
  if (line_down()) return {Outcome::port_lost, 0.0};
  drain_input();
  send_command(read_command(channel));
  pause_seconds(ea_reply_delay_seconds);
  const std::string received = read_once();
  // The carriage return marks a whole reply. If it arrived before the port was lost, the reading
  // still counts; without it, a lost port is told apart from a silent box.
  if (port_->lost() && received.find('\r') == std::string::npos) return {Outcome::port_lost, 0.0};
  if (received.find('\r') == std::string::npos) return {Outcome::silent, 0.0};
  const std::string_view counted = std::string_view(received).substr(0, ea_reply_chars);
  // The digit test is needed because read_integer_prefix returns 0 both for "0" and for text
  // without digits. Noise is looked for in everything received, not just in the characters
  // counted.
  if (!has_integer_prefix(counted) || has_line_noise(received)) return {Outcome::not_a_number, 0.0};
  return {Outcome::done, static_cast<double>(read_integer_prefix(counted))};
}

std::int32_t ea(std::int32_t channel) { return default_box().ea(channel); }
const char* nea(std::int32_t channel) { return default_box().nea(channel); }
double ead(std::int32_t channel) { return default_box().ead(channel); }
const char* nead(std::int32_t channel) { return default_box().nead(channel); }

}  // namespace orphy
