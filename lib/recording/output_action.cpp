/*
 * Decides whether an output action may join a recording, how long it holds the line, and how its
 * result reads in a row's note. make_action checks the time, the value, the end of the run and
 * then the room between scans, and writes its result only when all four pass. The room check and
 * the interval its refusal suggests both rest on action_seconds, so they agree. Nothing here sends
 * a command or keeps state between calls.
 */
#include "lib/recording/output_action.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/recording/record_plan.h"

namespace orphy::recording {
namespace {

constexpr double seconds_per_byte = 10.0 / 9600.0;
constexpr double host_allowance_seconds = 0.001;
constexpr double set_command_bytes = 8;  // "XSA 255" CR, "XSBIT 3" CR

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Copies the bytes instead of loading the enum: a C caller can store a number that no enumerator
// has, and the switch must be able to see it as a plain int.
int kind_of(const orphy_action& action) {
  int kind = 0;
  static_assert(sizeof action.kind == sizeof kind);
  std::memcpy(&kind, &action.kind, sizeof kind);
  return kind;
}

}  // namespace

Refusal check_action_value(const orphy_action& given) {
  switch (kind_of(given)) {
    case ORPHY_ACTION_OUTPUT_VOLTS:
      // The negated range also refuses NaN, which fails both comparisons.
      if (!(given.value >= 0 && given.value <= 5))
        return refuse(ORPHY_ERR_REFUSED, "the output takes 0 to 5 V, not " + number_text(given.value));
      return {};
    case ORPHY_ACTION_OUTPUT_LEVEL:
      if (!(given.value >= 0 && given.value <= 255) || given.value != std::floor(given.value))
        return refuse(ORPHY_ERR_REFUSED, "the output takes a whole level 0 to 255, not " + number_text(given.value));
      return {};
    case ORPHY_ACTION_BINARY_OUTPUT:
      if (given.output < 0 || given.output >= ORPHY_BINARY_OUTPUTS)
        return refuse(ORPHY_ERR_REFUSED, "binary output " + std::to_string(given.output) + " does not exist (B0..B5)");
      if (given.value != 0 && given.value != 1)
        return refuse(ORPHY_ERR_REFUSED, "a binary output is set on (1) or off (0), not " + number_text(given.value));
      return {};
  }
  return refuse(ORPHY_ERR_ARGUMENT, "the action is none of output volts, output level or binary output");
}

namespace {

const char* status_words(orphy_status status) {
  switch (status) {
    case ORPHY_ERR_PORT_LOST: return "port lost";
    case ORPHY_ERR_CLOSED: return "box closed";
    case ORPHY_ERR_REFUSED: return "refused";
    default: return "failed";
  }
}

}  // namespace

double action_seconds(const orphy_action& action) {
  // Volts take 16 bytes, about 16.7 ms, plus the 1 ms allowance; the other kinds take about 9.3 ms
  // in all.
  const double times = kind_of(action) == ORPHY_ACTION_OUTPUT_VOLTS ? 2 : 1;
  return times * set_command_bytes * seconds_per_byte + host_allowance_seconds;
}

double interval_for_action(double scan_seconds, const orphy_action& action) {
  // A 0.112 s scan with a volts action needs about 0.1297 s, so 0.13 s is returned. The small
  // amount taken off first keeps rounding error in an already whole figure from adding another
  // millisecond.
  return std::ceil((scan_seconds + action_seconds(action)) * 1000 - 1e-6) / 1000;
}

Refusal make_action(const orphy_action& given, const Plan& plan, orphy_action& made) {
  if (!std::isfinite(given.at_seconds) || given.at_seconds < 0)
    return refuse(ORPHY_ERR_REFUSED, "an action's time must be 0 s or later, not " + number_text(given.at_seconds));
  if (Refusal refused = check_action_value(given)) return refused;
  if (!plan.until_stopped) {
    // Performed between scans: one at or after the last scan would come after the run.
    const double last_scan = static_cast<double>(plan.ticks - 1) * plan.interval_seconds;
    // With 10 ticks every 1 s the last scan is at 9 s: an action at 8.9 s passes this test, one at
    // 9 s does not.
    if (!(given.at_seconds < last_scan))
      return refuse(ORPHY_ERR_REFUSED, "an action at " + number_text(given.at_seconds) +
                                           " s is beyond the run: its last scan is at " + number_text(last_scan) + " s");
  }
  double scan = 0;
  min_interval(plan.channels.data(), plan.channels.size(), scan);
  // The nanosecond of slack matches the one interval_for_action takes off, so the interval named
  // in the refusal is accepted when typed back.
  if (plan.interval_seconds < scan + action_seconds(given) - 1e-9)
    return refuse(ORPHY_ERR_REFUSED, "every " + number_text(plan.interval_seconds) +
                                         " s leaves no time between scans to set an output; take at least " +
                                         number_text(interval_for_action(scan, given)) + " s");
  made = given;
  return {};
}

std::string action_note(const orphy_action& action, orphy_status result, double elapsed_seconds) {
  char at[48];
  std::snprintf(at, sizeof at, " at %.3f s", elapsed_seconds);
  std::string note;
  if (kind_of(action) == ORPHY_ACTION_BINARY_OUTPUT) {
    note = "B";
    note += std::to_string(action.output);
    note += result == ORPHY_OK ? (action.value != 0 ? " on" : " off") : std::string(" not set: ") + status_words(result);
  } else {
    // The reason for a failure follows the value, and the time is added last for every kind of
    // note.
    note = result == ORPHY_OK ? "output set to " : "output not set to ";
    note += kind_of(action) == ORPHY_ACTION_OUTPUT_VOLTS ? number_text(action.value) + " V"
                                                          : "level " + number_text(action.value);
    if (result != ORPHY_OK) note += std::string(": ") + status_words(result);
  }
  return note + at;
}

}  // namespace orphy::recording
