#include "lib/recording/record_plan.h"

#include <cmath>
#include <limits>

#include "lib/channel_check.h"

namespace orphy::recording {
namespace {

using lib::channel_exists;

constexpr double seconds_per_byte = 10.0 / 9600.0;  // 8N1: start, 8 data, stop

// One reading on the line. The longest replies are assumed: a count up to
// "255" and a bit "1", each with its CR.
struct ReadingCost {
  double pause_seconds;       // the pause before the command, or the raw read's wait
  std::size_t command_bytes;  // "XEA n" CR, "XEBIT n" CR
  std::size_t reply_bytes;    // "255" CR, "1" CR
};

constexpr ReadingCost volts_cost{0.1, 6, 4};
constexpr ReadingCost raw_cost{0.2, 6, 4};
constexpr ReadingCost bit_cost{0.1, 8, 2};

// What the host adds to each reading beyond the line (waking from the
// pause, the reply's wake-up, the row written): without it a scan at the
// bare line time overruns its interval by a fraction of a millisecond and
// every other tick is skipped.
constexpr double host_allowance_seconds = 0.001;

double cost_seconds(const ReadingCost& cost) {
  return cost.pause_seconds + static_cast<double>(cost.command_bytes + cost.reply_bytes) * seconds_per_byte;
}

}  // namespace

double reading_seconds(const orphy_channel& channel) {
  if (!channel_exists(channel)) return 0;
  switch (channel.kind) {
    case ORPHY_ANALOG_VOLTS:
      return cost_seconds(volts_cost);
    case ORPHY_ANALOG_RAW:
      return cost_seconds(raw_cost);
    case ORPHY_BINARY_INPUT:
      return cost_seconds(bit_cost);
  }
  return 0;
}

double pause_seconds(const orphy_channel& channel) {
  if (!channel_exists(channel)) return 0;
  switch (channel.kind) {
    case ORPHY_ANALOG_VOLTS:
      return volts_cost.pause_seconds;
    case ORPHY_ANALOG_RAW:
      return raw_cost.pause_seconds;
    case ORPHY_BINARY_INPUT:
      return bit_cost.pause_seconds;
  }
  return 0;
}

orphy_status min_interval(const orphy_channel* channels, std::size_t count, double& seconds) {
  if (!channels || count == 0 || count > max_channels) return ORPHY_ERR_ARGUMENT;
  double total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!channel_exists(channels[i])) return ORPHY_ERR_REFUSED;
    total += reading_seconds(channels[i]) + host_allowance_seconds;
  }
  // Whole milliseconds, so that the figure a user is told can be typed back.
  seconds = std::ceil(total * 1000.0 - 1e-6) / 1000.0;
  return ORPHY_OK;
}

unsigned long ticks_within(double duration_seconds, double interval_seconds) {
  const double ratio = duration_seconds / interval_seconds;
  // 0.3 / 0.1 is 2.9999999999999996: a ratio within a billionth of a whole
  // number is that number.
  const double whole = std::round(ratio);
  const double ticks = std::abs(ratio - whole) < 1e-9 * std::max(1.0, whole) ? whole : std::ceil(ratio);
  if (!(ticks < static_cast<double>(std::numeric_limits<unsigned long>::max()))) return 0;
  return static_cast<unsigned long>(ticks);
}

orphy_status make_plan(const orphy_record_options* options, Plan& plan) {
  if (!options || !options->channels || options->channel_count == 0 || options->channel_count > max_channels)
    return ORPHY_ERR_ARGUMENT;
  const double interval = options->interval_seconds;
  if (!std::isfinite(interval) || !(interval > 0)) return ORPHY_ERR_ARGUMENT;
  const bool by_samples = options->samples != 0;
  const bool by_duration = options->duration_seconds != 0;
  if (by_samples == by_duration) return ORPHY_ERR_ARGUMENT;
  // An infinite duration: until stopped. NaN and negative durations are mistakes.
  const bool until_stopped = by_duration && std::isinf(options->duration_seconds) && options->duration_seconds > 0;
  if (by_duration && !until_stopped && (!std::isfinite(options->duration_seconds) || options->duration_seconds < 0))
    return ORPHY_ERR_ARGUMENT;

  double shortest = 0;
  if (const orphy_status status = min_interval(options->channels, options->channel_count, shortest);
      status != ORPHY_OK)
    return status;
  if (interval < shortest - 1e-9) return ORPHY_ERR_INTERVAL_TOO_SHORT;

  const unsigned long ticks = by_samples      ? options->samples
                              : until_stopped ? std::numeric_limits<unsigned long>::max()
                                              : ticks_within(options->duration_seconds, interval);
  if (ticks == 0) return ORPHY_ERR_ARGUMENT;
  plan.until_stopped = until_stopped;
  plan.channels.assign(options->channels, options->channels + options->channel_count);
  plan.interval_seconds = interval;
  plan.ticks = ticks;
  return ORPHY_OK;
}

}  // namespace orphy::recording
