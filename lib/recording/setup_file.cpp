/*
 * Turns JSON text into a Setup and later hands that Setup to an engine. Parsing runs in two
 * stages: the JSON library builds a tree, then read_setup walks it with small typed readers that
 * throw a FieldFault naming the field, which parse_setup turns into a Refusal. Channels are read
 * first, because the trigger is looked up and checked among them. Calibrations, the trigger and
 * action values go through the library's own checks while parsing, so such mistakes show up before
 * any recording is involved. apply_setup then matches channels by kind and number, not by
 * position, so a recording may hold them in another order or only some of them.
 */
#include "lib/recording/setup_file.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "lib/recording/output_action.h"
#include "lib/recording/record_plan.h"

namespace orphy::recording {
namespace {

using nlohmann::json;

// Thrown inside the parser only, caught by parse_setup.
struct FieldFault {
  // The path to the value, such as "channels[0].scale"; empty when the fault is in the document as
  // a whole.
  std::string field;
  std::string reason;
};

// Being noreturn, it lets channel_named end in a fault without a return value, and lets readers go
// on as if the check had passed.
[[noreturn]] void fault(const std::string& field, const std::string& reason) { throw FieldFault{field, reason}; }

// Refuses any key not listed, so a misspelt optional field is reported and not silently ignored.
// "chanel" in the first channel gives "channels[0].chanel: unknown field; known here: channel,
// raw, ...". It also makes sure the value is an object, which the contains() and at() calls after
// it build on.
void only_keys(const json& object, const std::string& field, std::initializer_list<const char*> known) {
  if (!object.is_object()) fault(field, "must be an object {...}");
  for (const auto& item : object.items()) {
    bool found = false;
    for (const char* key : known) found = found || item.key() == key;
    if (!found) {
      std::string names;
      for (const char* key : known) names += (names.empty() ? "" : ", ") + std::string(key);
      fault(field.empty() ? item.key() : field + "." + item.key(), "unknown field; known here: " + names);
    }
  }
}

// Joins a path: "channels[0]" and "scale" give "channels[0].scale", while the root's empty path
// gives plain "scale".
std::string at(const std::string& field, const char* key) { return field.empty() ? key : field + "." + key; }

// Like the readers below, expects the key to be there: at() throws the library's own exception for
// a missing one, so callers test contains() first. Whole numbers are accepted as well as
// fractions.
double number(const json& object, const std::string& field, const char* key) {
  const json& value = object.at(key);
  if (!value.is_number()) fault(at(field, key), "must be a number");
  const double got = value.get<double>();
  if (!std::isfinite(got)) fault(at(field, key), "must be a finite number");
  return got;
}

// Zero is refused too, which leaves 0 in a Setup free to mean "not given".
double positive(const json& object, const std::string& field, const char* key) {
  const double got = number(object, field, key);
  if (!(got > 0)) fault(at(field, key), "must be above 0");
  return got;
}

// Goes by how the number is written: 3 passes, while -3 and 3.0 are both refused.
unsigned long whole(const json& object, const std::string& field, const char* key) {
  const json& value = object.at(key);
  if (!value.is_number_unsigned()) fault(at(field, key), "must be a whole number, 0 or more");
  return value.get<unsigned long>();
}

std::string text(const json& object, const std::string& field, const char* key) {
  const json& value = object.at(key);
  if (!value.is_string()) fault(at(field, key), "must be a text \"...\"");
  return value.get<std::string>();
}

// Takes only true and false; 1, 0 and "true" are refused.
bool flag(const json& object, const std::string& field, const char* key) {
  const json& value = object.at(key);
  if (!value.is_boolean()) fault(at(field, key), "must be true or false");
  return value.get<bool>();
}

// Accepts either case and exactly one digit: "a3" gives analog 3, in volts or raw as asked, and
// "B2" binary input 2. "B2" with raw set falls through to the fault, as do "A8" and "B6".
orphy_channel channel_named(const std::string& name, bool raw, const std::string& field) {
  if (name.size() == 2 && (name[0] == 'A' || name[0] == 'a') && name[1] >= '0' && name[1] <= '7')
    return {raw ? ORPHY_ANALOG_RAW : ORPHY_ANALOG_VOLTS, name[1] - '0'};
  if (name.size() == 2 && (name[0] == 'B' || name[0] == 'b') && name[1] >= '0' && name[1] <= '5' && !raw)
    return {ORPHY_BINARY_INPUT, name[1] - '0'};
  fault(field, "'" + name + "' is no channel: A0..A7 (raw only for these) or B0..B5");
}

SetupChannel read_channel(const json& item, const std::string& field) {
  only_keys(item, field, {"channel", "raw", "name", "unit", "scale", "offset", "points"});
  if (!item.contains("channel")) fault(at(field, "channel"), "missing: which input, \"A0\"..\"A7\" or \"B0\"..\"B5\"");
  const bool raw = item.contains("raw") && flag(item, field, "raw");
  SetupChannel made;
  made.channel = channel_named(text(item, field, "channel"), raw, at(field, "channel"));
  // Points are turned into scale and offset further down and would overwrite any given here.
  if (item.contains("points") && (item.contains("scale") || item.contains("offset")))
    fault(field, "give either points or scale and offset, not both");
  // What holds when the file says nothing: no name, no unit, and a scale and offset that leave the
  // reading as it is.
  orphy_calibration given{nullptr, nullptr, 1, 0};
  // given only points into these two strings, so they must live until make_calibration has run.
  std::string name;
  std::string unit;
  // The text is stored in the outer string before its pointer is taken; a pointer into the
  // reader's temporary result would dangle at the end of the line.
  if (item.contains("name")) given.name = (name = text(item, field, "name")).c_str();
  if (item.contains("unit")) given.unit = (unit = text(item, field, "unit")).c_str();
  if (item.contains("scale")) given.scale = number(item, field, "scale");
  if (item.contains("offset")) given.offset = number(item, field, "offset");
  if (item.contains("points")) {
    const std::string points_field = at(field, "points");
    const json& points = item.at("points");
    if (!points.is_array() || points.size() != 2)
      fault(points_field, "must be two points, [{\"reading\": 0.52, \"value\": 0}, {\"reading\": 1.52, \"value\": 100}]");
    std::array<ReferencePoint, 2> read{};
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string point_field = points_field + "[" + std::to_string(i) + "]";
      only_keys(points[i], point_field, {"reading", "value"});
      if (!points[i].contains("reading") || !points[i].contains("value"))
        fault(point_field, "needs a reading and its value");
      read[i].reading = number(points[i], point_field, "reading");
      read[i].value = number(points[i], point_field, "value");
    }
    // Writes its result straight into given, so the check below treats both ways of calibrating
    // alike. For the example in the message above, (0.52, 0) and (1.52, 100), the line is value =
    // 100 * reading - 52.
    if (Refusal refused = line_through(read[0].reading, read[0].value, read[1].reading, read[1].value, given.scale,
                                       given.offset))
      fault(points_field, refused.reason);
    made.points = read;
  }
  Calibration checked;
  // The Setup stores what comes back in checked, not the raw input, so it holds the values the
  // calibration check produced.
  if (Refusal refused = make_calibration(made.channel, given, checked)) fault(field, refused.reason);
  made.name = checked.name;
  made.unit = checked.unit;
  made.has_unit = checked.has_unit;
  made.scale = checked.scale;
  made.offset = checked.offset;
  return made;
}

// Returns the number of channels when there is no match, and callers compare against that before
// using it as an index. Kind counts, so A0 in volts and A0 raw are different here.
std::size_t setup_index(const Setup& setup, const orphy_channel& channel) {
  for (std::size_t i = 0; i < setup.channels.size(); ++i)
    if (setup.channels[i].channel.kind == channel.kind && setup.channels[i].channel.number == channel.number) return i;
  return setup.channels.size();
}

// Needs setup.channels complete, since the trigger names its channel and the result holds that
// channel's index in the list.
orphy_trigger read_trigger(const json& item, const Setup& setup) {
  const std::string field = "trigger";
  only_keys(item, field, {"channel", "edge", "level", "before", "timeout_seconds"});
  for (const char* key : {"channel", "edge", "level"})
    if (!item.contains(key)) fault(at(field, key), "missing");
  orphy_trigger trigger{};
  const std::string name = text(item, field, "channel");
  // A trigger has no raw key, so the name alone gives the kind: "A2" is first taken as volts.
  const orphy_channel channel = channel_named(name, false, at(field, "channel"));
  trigger.channel_index = setup_index(setup, channel);
  if (trigger.channel_index == setup.channels.size()) {
    orphy_channel raw = channel;
    raw.kind = ORPHY_ANALOG_RAW;
    trigger.channel_index = setup_index(setup, raw);
  }
  if (trigger.channel_index == setup.channels.size())
    fault(at(field, "channel"), name + " is not among the channels");
  const std::string edge = text(item, field, "edge");
  if (edge != "rising" && edge != "falling") fault(at(field, "edge"), "must be \"rising\" or \"falling\"");
  trigger.edge = edge == "rising" ? ORPHY_TRIGGER_RISING : ORPHY_TRIGGER_FALLING;
  trigger.level = number(item, field, "level");
  trigger.samples_before = item.contains("before") ? whole(item, field, "before") : 0;
  trigger.timeout_seconds = default_trigger_timeout_seconds;
  // Three cases: left out keeps the default of 60 s, null waits without limit, and a number must
  // be above 0.
  if (item.contains("timeout_seconds"))
    trigger.timeout_seconds = item.at("timeout_seconds").is_null() ? HUGE_VAL : positive(item, field, "timeout_seconds");
  // make_trigger takes channels and calibrations as two lists, filled here in step so that one
  // index fits both.
  std::vector<orphy_channel> channels;
  std::vector<Calibration> calibrations;
  for (const SetupChannel& c : setup.channels) {
    channels.push_back(c.channel);
    Calibration calibration;
    calibration.unit = c.unit;
    calibration.has_unit = c.has_unit;
    calibration.scale = c.scale;
    calibration.offset = c.offset;
    calibrations.push_back(calibration);
  }
  Trigger checked;
  // Run for its refusal only. The plain trigger is returned and checked is dropped, because
  // apply_setup still has to change the index before the engine gets it.
  if (Refusal refused = make_trigger(trigger, channels, calibrations, checked)) fault(field, refused.reason);
  return trigger;
}

orphy_action read_action(const json& item, const std::string& field) {
  only_keys(item, field, {"at_seconds", "output_volts", "output_level", "binary_output", "on"});
  if (!item.contains("at_seconds")) fault(at(field, "at_seconds"), "missing: when, in seconds from the start");
  orphy_action action{};
  action.at_seconds = number(item, field, "at_seconds");
  // Counting the keys catches both mistakes with one test: none gives 0, and output_volts together
  // with binary_output gives 2.
  const int kinds = (item.contains("output_volts") ? 1 : 0) + (item.contains("output_level") ? 1 : 0) +
                    (item.contains("binary_output") ? 1 : 0);
  if (kinds != 1) fault(field, "give one of output_volts, output_level or binary_output");
  if (item.contains("output_volts")) {
    action.kind = ORPHY_ACTION_OUTPUT_VOLTS;
    action.value = number(item, field, "output_volts");
  } else if (item.contains("output_level")) {
    action.kind = ORPHY_ACTION_OUTPUT_LEVEL;
    action.value = number(item, field, "output_level");
  } else {
    action.kind = ORPHY_ACTION_BINARY_OUTPUT;
    const std::string name = text(item, field, "binary_output");
    if (name.size() != 2 || (name[0] != 'B' && name[0] != 'b') || name[1] < '0' || name[1] > '5')
      fault(at(field, "binary_output"), "'" + name + "' is no binary output: B0..B5");
    if (!item.contains("on")) fault(at(field, "on"), "missing: true or false");
    // "B3" becomes output 3, and on becomes value 1 or 0.
    action.output = name[1] - '0';
    action.value = flag(item, field, "on") ? 1 : 0;
  }
  // Without this, "on" beside output_volts would be accepted and have no effect.
  if (item.contains("on") && action.kind != ORPHY_ACTION_BINARY_OUTPUT) fault(at(field, "on"), "only for binary_output");
  if (!(action.at_seconds >= 0)) fault(at(field, "at_seconds"), "must be 0 or more");
  if (Refusal refused = check_action_value(action)) fault(field, refused.reason);
  return action;
}

// Fills setup field by field and may throw halfway, so parse_setup gives it a scratch Setup.
void read_setup(const json& root, Setup& setup) {
  only_keys(root, "", {"channels", "interval_seconds", "samples", "duration_seconds", "until_stopped", "keep_volts",
                       "trigger", "actions"});
  if (!root.contains("channels")) fault("channels", "missing: the inputs to record");
  const json& channels = root.at("channels");
  if (!channels.is_array() || channels.empty() || channels.size() > max_channels)
    fault("channels", "must be a list of 1 to 16 channels");
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::string field = "channels[" + std::to_string(i) + "]";
    SetupChannel channel = read_channel(channels[i], field);
    // Compares analog against binary rather than the exact kind, so A3 in volts and A3 raw count
    // as the same input and are refused, while A3 and B3 may stand together.
    for (const SetupChannel& earlier : setup.channels)
      if (earlier.channel.number == channel.channel.number &&
          (earlier.channel.kind == ORPHY_BINARY_INPUT) == (channel.channel.kind == ORPHY_BINARY_INPUT))
        fault(field, "the same input twice");
    setup.channels.push_back(std::move(channel));
  }
  if (root.contains("interval_seconds")) setup.interval_seconds = positive(root, "", "interval_seconds");
  // At most one way to say how long. With none, samples and duration_seconds both stay 0, meaning
  // not given.
  const int lengths = (root.contains("samples") ? 1 : 0) + (root.contains("duration_seconds") ? 1 : 0) +
                      (root.contains("until_stopped") ? 1 : 0);
  if (lengths > 1) fault("samples", "give at most one of samples, duration_seconds and until_stopped");
  if (root.contains("samples")) {
    setup.samples = whole(root, "", "samples");
    if (setup.samples == 0) fault("samples", "must be 1 or more");
  }
  if (root.contains("duration_seconds")) setup.duration_seconds = positive(root, "", "duration_seconds");
  if (root.contains("until_stopped")) {
    // False is refused, as it would name a length without giving one.
    if (!flag(root, "", "until_stopped")) fault("until_stopped", "true, or leave it out");
    setup.duration_seconds = HUGE_VAL;
  }
  if (root.contains("keep_volts")) setup.keep_volts = flag(root, "", "keep_volts");
  // null counts as no trigger. This must stay after the channel loop, since read_trigger searches
  // the list built there.
  if (root.contains("trigger") && !root.at("trigger").is_null()) setup.trigger = read_trigger(root.at("trigger"), setup);
  if (root.contains("actions")) {
    const json& actions = root.at("actions");
    if (!actions.is_array()) fault("actions", "must be a list [...]");
    if (actions.size() > max_actions) fault("actions", "at most " + std::to_string(max_actions));
    for (std::size_t i = 0; i < actions.size(); ++i)
      setup.actions.push_back(read_action(actions[i], "actions[" + std::to_string(i) + "]"));
  }
}

// "line 3, column 14: ..." from the parser's own words.
std::string syntax_text(const json::parse_error& error) {
  std::string what = error.what();
  const std::size_t cut = what.find("] ");
  if (cut != std::string::npos) what.erase(0, cut + 2);
  const std::string prefix = "parse error at ";
  if (what.rfind(prefix, 0) == 0) what.erase(0, prefix.size());
  return "not JSON: " + what;
}

}  // namespace

Refusal parse_setup(std::string_view text, Setup& setup) {
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& error) {
    return refuse(ORPHY_ERR_ARGUMENT, syntax_text(error));
  }
  // Filled apart from the caller's setup and moved over only on success, so a refusal leaves the
  // caller's as it was.
  Setup made;
  try {
    read_setup(root, made);
  } catch (const FieldFault& fault) {
    return refuse(ORPHY_ERR_ARGUMENT, fault.field.empty() ? fault.reason : fault.field + ": " + fault.reason);
  } catch (const json::exception& error) {
    return refuse(ORPHY_ERR_ARGUMENT, error.what());
  }
  setup = std::move(made);
  return {};
}

// Stops at the first refusal and undoes nothing: settings the engine took before it stay in force.
Refusal apply_setup(const Setup& setup, Engine& engine) {
  for (std::size_t i = 0; i < engine.channel_count(); ++i) {
    const std::size_t index = setup_index(setup, engine.channel(i));
    // A recorded channel the setup doesn't mention keeps the calibration it has. Setup channels
    // that aren't recorded are never visited, so they cause no refusal.
    if (index == setup.channels.size()) continue;
    const SetupChannel& c = setup.channels[index];
    // A missing name is passed as "" but a missing unit as null, keeping "no unit given" apart
    // from an empty unit.
    const orphy_calibration calibration{c.name.c_str(), c.has_unit ? c.unit.c_str() : nullptr, c.scale, c.offset};
    if (Refusal refused = engine.set_calibration(i, calibration))
      return refuse(refused.status, "channels[" + std::to_string(index) + "]: " + refused.reason);
  }
  if (setup.trigger) {
    // A copy, because channel_index counts the setup's channels and the engine needs its own. With
    // A0 and A1 in the setup and only A1 recorded, a trigger on A1 goes from index 1 to 0.
    orphy_trigger trigger = *setup.trigger;
    const orphy_channel& wanted = setup.channels[trigger.channel_index].channel;
    // One past the last channel marks "not found". Unlike a missing calibration match, this is
    // refused, as a trigger can't work without its channel.
    trigger.channel_index = engine.channel_count();
    for (std::size_t i = 0; i < engine.channel_count(); ++i)
      if (engine.channel(i).kind == wanted.kind && engine.channel(i).number == wanted.number) trigger.channel_index = i;
    if (trigger.channel_index == engine.channel_count())
      return refuse(ORPHY_ERR_REFUSED, "trigger: its channel is not recorded");
    if (Refusal refused = engine.set_trigger(trigger)) return refuse(refused.status, "trigger: " + refused.reason);
  }
  // Added in file order, so the position in a refusal is the one in the file's list.
  for (std::size_t i = 0; i < setup.actions.size(); ++i)
    if (Refusal refused = engine.add_action(setup.actions[i]))
      return refuse(refused.status, "actions[" + std::to_string(i) + "]: " + refused.reason);
  return {};
}

}  // namespace orphy::recording
