/*
 * Turns the page's JSON requests into a checked RecordPlan, and a setup's text into the JSON that
 * describes it. The setup is passed to the library as text, and channels, trigger, actions and
 * keep_volts are then asked back from the library's reading, so the plan holds what the library
 * understood. Port, interval and duration come from the request's own fields. Start and measure
 * requests share one parser and differ only in whether an interval is wanted. A refusal comes back
 * as an empty value with its reason, and no box is involved.
 */
#include "app/lab/lab_setup.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "app/duration_text.h"

namespace orphy::lab {
namespace {

using app::parse_duration;
using nlohmann::json;

// For messages only: %g keeps six significant digits and drops trailing zeros, so 0.5 gives "0.5"
// and 0.012345678 gives "0.0123457".
std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return buffer;
}

std::string last_error() {
  char details[512];
  orphy_last_error(details, sizeof details);
  return details;
}

std::optional<orphy_channel> channel_named(const std::string& name) {
  orphy_channel channel{};
  if (orphy_parse_channel(name.c_str(), 0, &channel) != ORPHY_OK) return std::nullopt;
  return channel;
}

// A missing field and one that is not a string both read as "". The page must therefore send times
// as text: "0.5" is an interval, while the number 0.5 counts as none.
std::string text_field(const json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Lets a shared pointer own the library's setup: copies of a plan share one parsed setup, which is
// freed once, with the last of them.
struct SetupFree {
  void operator()(orphy_setup* setup) const { orphy_setup_free(setup); }
};

// The library's reading of a setup's text; its reason when it refuses.
std::shared_ptr<orphy_setup> read_setup(const std::string& text, std::string& error) {
  orphy_setup* setup = nullptr;
  if (orphy_setup_parse(text.data(), text.size(), &setup) != ORPHY_OK) {
    error = "the setup: " + last_error();
    return nullptr;
  }
  return std::shared_ptr<orphy_setup>(setup, SetupFree{});
}

// The library hands out name and unit together; only the name is wanted here. The empty defaults
// keep the conversion to a string valid if the name is left unset.
std::string channel_text(const orphy_channel& channel) {
  const char* name = "";
  const char* unit = "";
  orphy_channel_name(channel, &name, &unit);
  return name;
}

// Neither an interval nor a duration of 0 s can be run, so zero is shown as null, meaning none
// given.
json number_or_null(double value) { return value == 0 ? json(nullptr) : json(value); }

}  // namespace

// The options borrow the plan's channel array: the plan must outlive them and its channels must
// not change meanwhile. A run until stopped passes HUGE_VAL as its duration.
orphy_record_options RecordPlan::options() const {
  orphy_record_options options{};
  options.channels = channels.data();
  options.channel_count = channels.size();
  options.interval_seconds = interval_seconds;
  options.duration_seconds = duration_seconds;
  return options;
}

namespace {

// With measured_later the request's interval is not looked at, and the plan's interval fields keep
// their defaults.
enum class Interval { wanted, measured_later };

// Checks run in a fixed order and the first failure is the one reported: JSON, port, setup,
// channels, interval, duration. The `false` makes json::parse return a discarded value on bad
// input where it would otherwise throw.
ParsedPlan parse_request(const std::string& body_text, Interval interval_given) {
  const json body = json::parse(body_text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return {std::nullopt, "the request is not a JSON object"};
  RecordPlan plan;
  plan.port = text_field(body, "port");
  if (plan.port.empty()) return {std::nullopt, "no port: look for the box, or choose its port"};

  const auto given = body.find("setup");
  if (given == body.end() || !given->is_object()) return {std::nullopt, "tick at least one channel"};
  const auto listed = given->find("channels");
  // Only an absent or empty list is answered here; `channels` of another type goes on to the
  // library to judge.
  if (listed == given->end() || (listed->is_array() && listed->empty())) return {std::nullopt, "tick at least one channel"};
  std::string error;
  const std::string setup_text = given->dump();
  plan.setup = read_setup(setup_text, error);
  if (!plan.setup) return {std::nullopt, error};
  // Reads the same text a second time to describe it. The "null" fallback keeps the state's JSON
  // well formed, since this text is inserted there as it stands.
  plan.described = describe_setup(setup_text).json.value_or("null");
  std::size_t count = 0;
  orphy_setup_channel_count(plan.setup.get(), &count);
  for (std::size_t i = 0; i < count; ++i) {
    orphy_channel channel{};
    orphy_calibration calibration{};
    // The calibration is fetched because the call returns both, then dropped; it stays in
    // plan.setup, which is applied to the recording later. Channels keep the setup's order, which
    // a trigger's channel_index counts by.
    orphy_setup_channel(plan.setup.get(), i, &channel, &calibration);
    plan.channels.push_back(channel);
  }
  int has_trigger = 0;
  orphy_trigger trigger{};
  orphy_setup_trigger(plan.setup.get(), &has_trigger, &trigger);
  plan.has_trigger = has_trigger != 0;
  orphy_setup_action_count(plan.setup.get(), &plan.action_count);
  // Of the setup's schedule only keep_volts is used; the request's own interval and duration
  // fields, read below, take the place of the rest.
  double ignored_interval = 0, ignored_duration = 0;
  unsigned long ignored_samples = 0;
  int keep_volts = 0;
  orphy_setup_schedule(plan.setup.get(), &ignored_interval, &ignored_samples, &ignored_duration, &keep_volts);
  plan.keep_volts = keep_volts != 0;

  // Needed for a measure request too, as this call is also what refuses too many channels.
  double shortest = 0;
  if (orphy_record_min_interval(plan.channels.data(), plan.channels.size(), &shortest) != ORPHY_OK)
    return {std::nullopt, "at most 16 channels"};
  if (interval_given == Interval::wanted) {
    const std::string every = text_field(body, "interval");
    const auto interval = parse_duration(every);
    // Written as !(x > 0) so that NaN is refused along with zero and negative values.
    if (!interval || !(*interval > 0))
      return {std::nullopt, "the interval wants seconds above 0, such as 0.5, 500ms or 2m; not '" + every + "'"};
    // The 1e-9 forgives rounding: if `shortest` comes out as 0.30000000000000004, a typed 0.3 is
    // still accepted, while 0.29 is refused.
    if (*interval < shortest - 1e-9)
      return {std::nullopt, "an interval of " + seconds_text(*interval) + " s is shorter than one scan of these channels: "
                            "the shortest possible is " + seconds_text(shortest) + " s"};
    plan.interval_seconds = *interval;
    plan.interval_text = every;
  }

  const std::string duration_text = text_field(body, "duration");
  plan.duration_text = duration_text;
  // No duration is a valid choice and means a run until stopped. Both fields are set together: the
  // flag for code that must tell the case apart, the infinity for code that only compares times.
  if (duration_text.empty()) {
    plan.until_stopped = true;
    plan.duration_seconds = HUGE_VAL;
  } else {
    const auto duration = parse_duration(duration_text);
    if (!duration || !(*duration > 0))
      return {std::nullopt, "the duration wants a time above 0, such as 90s, 10m or 1h30m; not '" + duration_text + "'"};
    plan.duration_seconds = *duration;
  }
  return {std::move(plan), {}};
}

}  // namespace

ParsedPlan parse_start_request(const std::string& body) { return parse_request(body, Interval::wanted); }

// The interval is what this request wants to find out, so none is required. The duration is still
// read, because measure_interval checks the actions against it.
ParsedPlan parse_measure_request(const std::string& body) { return parse_request(body, Interval::measured_later); }

// Also used by parse_request, so the recordings' state and a setup read by itself are described in
// the same form. Values that are absent or infinite become null, as JSON has no infinity.
ReadSetup describe_setup(const std::string& text) {
  std::string error;
  const auto setup = read_setup(text, error);
  if (!setup) return {std::nullopt, error};
  json out;
  std::size_t count = 0;
  orphy_setup_channel_count(setup.get(), &count);
  std::vector<orphy_channel> channels;
  out["channels"] = json::array();
  for (std::size_t i = 0; i < count; ++i) {
    orphy_channel channel{};
    orphy_calibration calibration{};
    orphy_setup_channel(setup.get(), i, &channel, &calibration);
    channels.push_back(channel);
    int has_points = 0;
    double readings[2] = {0, 0};
    double values[2] = {0, 0};
    orphy_setup_channel_points(setup.get(), i, &has_points, readings, values);
    // Stays null for a channel whose calibration has no reference points; otherwise it holds the
    // two reading and value pairs.
    json points = nullptr;
    if (has_points)
      points = json::array({{{"reading", readings[0]}, {"value", values[0]}}, {{"reading", readings[1]}, {"value", values[1]}}});
    out["channels"].push_back({{"channel", channel_text(channel)},
                               {"name", calibration.name ? calibration.name : ""},
                               {"unit", calibration.unit ? calibration.unit : ""},
                               {"scale", calibration.scale},
                               {"offset", calibration.offset},
                               {"points", points}});
  }
  double interval = 0, duration = 0;
  unsigned long samples = 0;
  int keep_volts = 0;
  orphy_setup_schedule(setup.get(), &interval, &samples, &duration, &keep_volts);
  out["interval"] = number_or_null(interval);
  // The flag tells apart two cases that both give a null duration: an infinite one gives true and
  // null, an unset one (0) gives false and null. A duration of 600 gives false and 600.
  out["until_stopped"] = std::isinf(duration);
  out["duration"] = std::isinf(duration) ? json(nullptr) : number_or_null(duration);
  out["keep_volts"] = keep_volts != 0;
  int has_trigger = 0;
  orphy_trigger trigger{};
  orphy_setup_trigger(setup.get(), &has_trigger, &trigger);
  out["trigger"] = nullptr;
  // The index is checked before it is used on `channels`; the trigger stays null if it points
  // outside.
  if (has_trigger && trigger.channel_index < channels.size()) {
    out["trigger"] = {{"channel", channel_text(channels[trigger.channel_index])},
                      {"edge", trigger.edge == ORPHY_TRIGGER_RISING ? "rising" : "falling"},
                      {"level", trigger.level},
                      {"before", trigger.samples_before},
                      {"timeout_seconds", std::isinf(trigger.timeout_seconds) ? json(nullptr) : json(trigger.timeout_seconds)}};
  }
  std::size_t actions = 0;
  orphy_setup_action_count(setup.get(), &actions);
  out["actions"] = json::array();
  for (std::size_t i = 0; i < actions; ++i) {
    orphy_action action{};
    orphy_setup_action(setup.get(), i, &action);
    // A kind that is neither volts nor level is named binary_output, so a new kind needs its own
    // branch here.
    const char* target = action.kind == ORPHY_ACTION_OUTPUT_VOLTS   ? "output_volts"
                         : action.kind == ORPHY_ACTION_OUTPUT_LEVEL ? "output_level"
                                                                    : "binary_output";
    json item = {{"at_seconds", action.at_seconds}, {"target", target}, {"value", action.value}};
    if (action.kind == ORPHY_ACTION_BINARY_OUTPUT) {
      // Builds the name from one digit, so output 3 gives "B3"; this holds for numbers up to 9.
      const char output[3] = {'B', static_cast<char>('0' + action.output), '\0'};
      item["output"] = output;
    }
    out["actions"].push_back(item);
  }
  return {out.dump(), {}};
}

// Walks the comma-separated names: in "A0,A1" the first comma is at 2, giving "A0", and the search
// goes on from 3, giving "A1". An empty name ends the walk, so a trailing comma does no harm and
// an empty list ends as "no channel". The first unknown name refuses the whole list.
Shortest shortest_interval(const std::string& channel_list) {
  std::vector<orphy_channel> channels;
  std::size_t from = 0;
  while (from <= channel_list.size()) {
    const auto comma = channel_list.find(',', from);
    const std::string name = channel_list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (name.empty()) break;
    const auto channel = channel_named(name);
    if (!channel) return {std::nullopt, "unknown channel '" + name + "'"};
    channels.push_back(*channel);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (channels.empty()) return {std::nullopt, "no channel"};
  double seconds = 0;
  if (orphy_record_min_interval(channels.data(), channels.size(), &seconds) != ORPHY_OK)
    return {std::nullopt, "at most 16 channels"};
  return {seconds, {}};
}

}  // namespace orphy::lab
