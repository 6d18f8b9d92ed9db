#include "device/analog_output.h"

#include <charconv>
#include <string>

#include "device/exchange.h"
#include "device/extended_math.h"
#include "device/values.h"
#include "serial/serial_port.h"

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

}  // namespace

constinit std::int32_t last_output_level = 0;

std::int32_t sa(std::int32_t channel, std::int32_t level) {
  // Checked before anything goes out, so the box never sees a level it
  // cannot take and the read-back never holds one.
  if (channel != output_channel || level < 0 || level > full_scale_level) return REFUSED;
  send_command(set_command(level));
  last_output_level = level;
  return level;
}

const char* nsa(std::int32_t channel) { return channel == output_channel ? "sortie analogique" : empty_text; }

std::int32_t rsa(std::int32_t channel) { return channel == output_channel ? last_output_level : REFUSED; }

double sad(std::int32_t channel, double volts) {
  // Written so that a NaN fails the range test too.
  if (channel != output_channel || !(volts >= 0.0 && volts <= 5.0)) return REFUSED;
  // Both steps are exact in extended precision for any accepted double.
  const long double wanted = static_cast<long double>(volts) * full_scale_level / full_scale_volts;
  last_output_level = static_cast<std::int32_t>(*round_half_even(wanted));
  send_command(set_command(last_output_level));
  // The box is told twice, back to back.
  port_write(command_buffer());
  return volts;
}

const char* nsad(std::int32_t channel) { return channel == output_channel ? "sortie 0-->5V" : empty_text; }

double rsad(std::int32_t channel) {
  if (channel != output_channel) return REFUSED;
  // The product wraps as a 32-bit integer would.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(last_output_level) * 5u);
  return static_cast<double>(static_cast<long double>(product) / full_scale_level);
}

}  // namespace orphy
