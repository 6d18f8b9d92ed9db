#include "device/binary_channels.h"

#include <cstdint>
#include <string>

#include "device/exchange.h"
#include "device/extended_math.h"
#include "device/values.h"

namespace orphy {
namespace {

constexpr std::int32_t binary_channel_count = 6;
constexpr double eb_pause_seconds = 0.1;

constexpr const char* empty_text = "";

bool is_binary_channel(std::int32_t channel) { return channel >= 0 && channel < binary_channel_count; }

// Channels that have a digit to name them, 0..7, though only 0..5 exist.
bool has_channel_digit(std::int32_t channel) {
  return channel >= 0 && static_cast<std::size_t>(channel) < channel_digits.size();
}

std::string channel_command(const char* verb, std::int32_t channel) { return verb + std::string(1, channel_character(channel)); }

std::string read_command(std::int32_t channel) { return channel_command("XEBIT ", channel); }

}  // namespace

constinit const std::array<std::uint8_t, 8> bit_masks{1, 2, 4, 8, 16, 32, 64, 128};

int test_bit(std::uint16_t value, int n) { return (value >> n) & 1; }

void assign_bit(std::uint8_t& target, int n, bool on) {
  if (on) {
    target = static_cast<std::uint8_t>(target | bit_masks[n]);
  } else {
    target = static_cast<std::uint8_t>(target & ~bit_masks[n]);
  }
}

// Builds the name for channels 0..7 alike, but hands it out for 0..5 only.
const char* Box::binary_name(const std::string& prefix, std::int32_t channel, const std::string& suffix) {
  if (!has_channel_digit(channel)) return empty_text;
  copy_into_name_buffer(prefix + channel_digits[channel] + suffix);
  return is_binary_channel(channel) ? name_buffer() : empty_text;
}

std::int32_t Box::eb(std::int32_t channel) {
  pause_seconds(eb_pause_seconds);
  drain_input();
  send_command(read_command(channel));
  if (!is_binary_channel(channel)) return REFUSED;
  const auto rounded = round_half_even(read_reply_value());
  // A value no 64-bit integer holds has no bits to keep.
  if (!rounded) return BAD_NUMBER;
  return low_32_bits(*rounded);
}

const char* Box::neb(std::int32_t channel) { return binary_name("Entr\xE9" "e binaire ", channel, last_reply()); }

std::int32_t Box::sb(std::int32_t channel, std::int32_t bit) {
  if (!is_binary_channel(channel) || (bit != 0 && bit != 1)) return REFUSED;
  send_command(channel_command(bit == 1 ? "XSBIT " : "XRBIT ", channel));
  // The image follows what was sent; the box is never asked.
  assign_bit(output_bits_, channel, bit == 1);
  return bit;
}

const char* Box::nsb(std::int32_t channel) { return binary_name("sortie binaire ", channel, std::string()); }

std::int32_t Box::rsb(std::int32_t channel) {
  if (static_cast<std::uint32_t>(channel) >= static_cast<std::uint32_t>(binary_channel_count)) return REFUSED;
  return test_bit(output_bits_, channel);
}

Reading Box::read_bit(int channel) {
  if (!is_binary_channel(channel)) return {Outcome::refused, 0.0};
  const Reading reading = ask_number(eb_pause_seconds, read_command(channel));
  // An input is 0 or 1; any other number is no answer to this question.
  if (reading.outcome == Outcome::done && reading.value != 0.0 && reading.value != 1.0)
    return {Outcome::not_a_number, 0.0};
  return reading;
}

Outcome Box::set_bit(int channel, bool on) {
  if (!is_binary_channel(channel)) return Outcome::refused;
  if (line_down()) return Outcome::port_lost;
  const std::uint8_t before = output_bits_;
  sb(channel, on ? 1 : 0);
  // What did not reach the line was not sent: the image keeps what was.
  if (!port_->lost()) return Outcome::done;
  output_bits_ = before;
  return Outcome::port_lost;
}

std::int32_t eb(std::int32_t channel) { return default_box().eb(channel); }
const char* neb(std::int32_t channel) { return default_box().neb(channel); }
std::int32_t sb(std::int32_t channel, std::int32_t bit) { return default_box().sb(channel, bit); }
const char* nsb(std::int32_t channel) { return default_box().nsb(channel); }
std::int32_t rsb(std::int32_t channel) { return default_box().rsb(channel); }

}  // namespace orphy
