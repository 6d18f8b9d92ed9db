/*
 * Chooses the text sent back for a read command. A fixed reply wins over everything, then a text
 * configured for the channel, then a live reading or the output bit kept in the state.
 */
#include "tools/answers.h"

#include <cmath>
#include <numbers>

namespace orphy::box {
namespace {

constexpr double sine_period_seconds = 20.0;
constexpr double ramp_period_seconds = 10.0;

std::string analog_text(const BoxOptions& options, char channel, double seconds) {
  if (const auto fixed = options.analog.find(channel); fixed != options.analog.end()) return fixed->second;
  // live_analog_value takes the channel as a digit without checking it, so anything outside
  // '0'..'7' has to stop here.
  if (channel < '0' || channel > '7') return "0";
  return std::to_string(live_analog_value(channel, seconds));
}

std::string binary_text(const BoxOptions& options, const BoxState& state, char channel) {
  if (const auto fixed = options.binary.find(channel); fixed != options.binary.end()) return fixed->second;
  const char* output = state.output_text(channel);
  return output ? output : "0";
}

}  // namespace

int live_analog_value(char channel, double seconds) {
  const int index = channel - '0';
  const double quarter = index % 4 / 4.0;
  if (index < 4) {
    const double angle = 2 * std::numbers::pi * (seconds / sine_period_seconds + quarter);
    // The sum runs from 0 to 255. Channel '1' at second 0 has quarter 0.25, so the sine is 1 and
    // the reading 255.
    return static_cast<int>(std::lround(127.5 + 127.5 * std::sin(angle)));
  }
  const double phase = std::fmod(seconds / ramp_period_seconds + quarter, 1.0);
  // Phase stays below 1, so channel '5' starts at 0.25 * 256 = 64.
  return static_cast<int>(phase * 256.0) & 0xFF;
}

Answer answer_for(const BoxOptions& options, const BoxState& state, const BoxCommand& read_command,
                  double seconds) {
  if (options.reply) return {*options.reply, ""};
  if (read_command.kind == CommandKind::read_analog)
    return {analog_text(options, read_command.channel, seconds), "\r"};
  return {binary_text(options, state, read_command.channel), "\r"};
}

}  // namespace orphy::box
