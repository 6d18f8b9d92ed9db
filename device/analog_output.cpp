#include "device/analog_output.h"

#include <charconv>
#include <string>

#include "device/exchange.h"
#include "device/extended_math.h"
#include "device/values.h"

namespace orphy {
namespace {

constexpr std::int32_t output_channel = 0;
constexpr std::int32_t full_scale_level = 255;
constexpr long double full_scale_volts = 5.0L;

constexpr const char* empty_text = "";

std::string set_command(std::int32_t level) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, level).ptr;
  return "XSA " + std::string(digits, end);
}

bool is_level(std::int32_t level) { return level >= 0 && level <= full_scale_level; }

// Written so that a NaN fails the range test too.
bool is_output_volts(double volts) { return volts >= 0.0 && volts <= 5.0; }

// Both steps are exact in extended precision for any accepted double.
std::int32_t level_for(double volts) {
  const long double wanted = static_cast<long double>(volts) * full_scale_level / full_scale_volts;
  return static_cast<std::int32_t>(*round_half_even(wanted));
}

}  // namespace

std::int32_t Box::sa(std::int32_t channel, std::int32_t level) {
  // Checked before anything goes out, so the box never sees a level it
  // cannot take and the read-back never holds one.
  if (channel != output_channel || !is_level(level)) return REFUSED;
  send_command(set_command(level));
  output_level_ = level;
  return level;
}

const char* Box::nsa(std::int32_t channel) { return channel == output_channel ? "sortie analogique" : empty_text; }

std::int32_t Box::rsa(std::int32_t channel) { return channel == output_channel ? output_level_ : REFUSED; }

double Box::sad(std::int32_t channel, double volts) {
  if (channel != output_channel || !is_output_volts(volts)) return REFUSED;
  output_level_ = level_for(volts);
  send_command(set_command(output_level_));
  // The box is told twice, back to back.
  send_again();
  return volts;
}

const char* Box::nsad(std::int32_t channel) { return channel == output_channel ? "sortie 0-->5V" : empty_text; }

double Box::rsad(std::int32_t channel) {
  if (channel != output_channel) return REFUSED;
  // The product wraps as a 32-bit integer would.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(output_level_) * 5u);
  return static_cast<double>(static_cast<long double>(product) / full_scale_level);
}

Outcome Box::set_level(int level) {
  if (!is_level(level)) return Outcome::refused;
  if (line_down()) return Outcome::port_lost;
  const std::int32_t before = output_level_;
  sa(output_channel, level);
  // What did not reach the line was not sent: the image keeps what was.
  if (!port_->lost()) return Outcome::done;
  output_level_ = before;
  return Outcome::port_lost;
}

Outcome Box::set_volts(double volts, int* level_sent) {
  if (!is_output_volts(volts)) return Outcome::refused;
  if (line_down()) return Outcome::port_lost;
  const std::int32_t before = output_level_;
  sad(output_channel, volts);
  if (port_->lost()) {
    output_level_ = before;
    return Outcome::port_lost;
  }
  if (level_sent != nullptr) *level_sent = output_level_;
  return Outcome::done;
}

std::int32_t sa(std::int32_t channel, std::int32_t level) { return default_box().sa(channel, level); }
const char* nsa(std::int32_t channel) { return default_box().nsa(channel); }
std::int32_t rsa(std::int32_t channel) { return default_box().rsa(channel); }
double sad(std::int32_t channel, double volts) { return default_box().sad(channel, volts); }
const char* nsad(std::int32_t channel) { return default_box().nsad(channel); }
double rsad(std::int32_t channel) { return default_box().rsad(channel); }

}  // namespace orphy
