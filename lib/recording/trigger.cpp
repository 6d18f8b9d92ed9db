/*
 * Turns a caller's trigger into a checked Trigger, or into a Refusal that says why not. The
 * channel index is checked first, because the range checks further down look up that channel and
 * its calibration. The result is written only after the last check, so a refused trigger leaves it
 * as it was.
 */
#include "lib/recording/trigger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/channel_check.h"

namespace orphy::recording {
namespace {

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A C caller may store any int in the field; copying its bytes lets the edge check see such a
// value without loading it as the field's own type.
int edge_of(const orphy_trigger& trigger) {
  int edge = 0;
  static_assert(sizeof trigger.edge == sizeof edge);
  std::memcpy(&edge, &trigger.edge, sizeof edge);
  return edge;
}

}  // namespace

// The calibrations must run parallel to the channels: the index is checked against the channels
// alone and then used for both.
Refusal make_trigger(const orphy_trigger& given, const std::vector<orphy_channel>& channels,
                     const std::vector<Calibration>& calibrations, Trigger& made) {
  if (given.channel_index >= channels.size())
    return refuse(ORPHY_ERR_REFUSED, "the trigger's channel " + std::to_string(given.channel_index) +
                                         " is not recorded: the recording has " + std::to_string(channels.size()) +
                                         " channels, 0 to " + std::to_string(channels.size() - 1));
  const int edge = edge_of(given);
  if (edge != ORPHY_TRIGGER_RISING && edge != ORPHY_TRIGGER_FALLING)
    return refuse(ORPHY_ERR_ARGUMENT, "the trigger's edge is neither rising nor falling");
  if (!std::isfinite(given.level)) return refuse(ORPHY_ERR_REFUSED, "the trigger's level is not a finite number");
  if (given.samples_before > max_samples_before)
    return refuse(ORPHY_ERR_REFUSED, "at most " + std::to_string(max_samples_before) + " samples kept before the trigger");
  // Written as a negation so that NaN is refused along with zero and negatives; infinity passes.
  if (!(given.timeout_seconds > 0))
    return refuse(ORPHY_ERR_REFUSED, "the trigger's time-out must be above 0 seconds (infinite: until stopped)");

  const orphy_channel& channel = channels[given.channel_index];
  const Calibration& calibration = calibrations[given.channel_index];
  double low = 0;
  double high = 0;
  reading_range(channel, low, high);
  if (lib::kind_of(channel) == ORPHY_BINARY_INPUT && (given.level < 0 || given.level > 1))
    return refuse(ORPHY_ERR_REFUSED, "a binary input is 0 or 1: a trigger level of " + number_text(given.level) +
                                         " is never crossed; take one from 0 to 1");
  // The readings' range in the channel's unit; a negative scale turns it over.
  double first = calibration.convert(low);
  double last = calibration.convert(high);
  // The comparisons below need the lower end first: converted ends of 10 and -10 become -10 and
  // 10.
  if (first > last) std::swap(first, last);
  // With readings from 0 to 5, a rising trigger can come at 5 but not at 0, since nothing lies
  // below 0; a falling one can come at 0 but not at 5. The bounds mirror TriggerWatch::crossed,
  // which arms strictly on one side and fires at or past the level, so change both together.
  const bool rising = edge == ORPHY_TRIGGER_RISING;
  // Rising needs a reading below the level and one at or above it; falling the reverse.
  const bool reachable = rising ? (given.level > first && given.level <= last)
                                : (given.level >= first && given.level < last);
  // Serves the refusal text alone. Volts are named only when scale 1 and offset 0 leave the
  // reading as it was, since a scaled value need not be in volts.
  std::string unit = calibration.has_unit ? " " + calibration.unit : std::string();
  if (!calibration.has_unit && calibration.scale == 1 && calibration.offset == 0 &&
      lib::kind_of(channel) == ORPHY_ANALOG_VOLTS)
    unit = " V";
  if (!reachable)
    return refuse(ORPHY_ERR_REFUSED, "the channel reads from " + number_text(first) + " to " + number_text(last) + unit +
                                         ": a " + (rising ? "rising" : "falling") + " trigger at " +
                                         number_text(given.level) + " can never come");
  made.index = given.channel_index;
  made.level = given.level;
  made.rising = rising;
  made.samples_before = given.samples_before;
  made.timeout_seconds = given.timeout_seconds;
  return {};
}

}  // namespace orphy::recording
