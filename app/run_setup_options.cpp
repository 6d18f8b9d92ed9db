/*
 * Turns the texts of the run options and an optional setup file into a RunSetup, and hands that to
 * a recording. read_setup_file comes first, since channels_from_setup, schedule_from_setup and
 * read_run_options look into the file it leaves in the RunSetup. read_run_options then adds the
 * command line's texts, which need the final list of recorded channels, and apply_run_setup passes
 * the result to the library. The file's actions come before the command line's, and a command-line
 * trigger takes the place of the file's. Readers that refuse something say why and return false.
 */
#include "app/run_setup_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/box_access.h"
#include "app/duration_text.h"

namespace orphy::app {
namespace {

// Empty parts are kept and even an empty text gives one part, so parts[0] exists for every caller:
// "T:" gives "T" and "".
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The whole text has to be a number: "3.0V" leaves a character behind and is refused, as are an
// empty text, "nan", "inf" and an overflow such as 1e999.
std::optional<double> number_of(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Compares the kind exactly, stricter than recorded_index, which asks just whether both are binary
// inputs or neither is.
bool same_channel(const orphy_channel& a, const orphy_channel& b) { return a.kind == b.kind && a.number == b.number; }

// The recorded channel a name means ("A0" matches A0 read raw too).
std::optional<std::size_t> recorded_index(const std::string& name, const std::vector<orphy_channel>& channels) {
  orphy_channel wanted{};
  if (orphy_parse_channel(name.c_str(), 0, &wanted) != ORPHY_OK) return std::nullopt;
  // The first match wins, so an input recorded twice is found at its first place.
  for (std::size_t i = 0; i < channels.size(); ++i)
    if (channels[i].number == wanted.number && (channels[i].kind == ORPHY_BINARY_INPUT) == (wanted.kind == ORPHY_BINARY_INPUT))
      return i;
  return std::nullopt;
}

// Built by appending: GCC 12 warns wrongly on "'" + std::string.
std::string quoted(const std::string& text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

// %g gives six significant digits without trailing zeros: 2.50 is shown as 2.5.
std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A0=T:°C:0.52=0,1.52=100  or  A0=T:°C:scale=2,offset=-1  or  A0=T:°C
bool read_calibration(const std::string& text, const std::vector<orphy_channel>& channels, RunSetup& setup) {
  // Gives false after the message, so that each check below can fail with a single return
  // statement.
  const auto bad = [&](const std::string& why) {
    say("--calibrate " + text + ": " + why +
        "; write CHANNEL=NAME:UNIT[:READING=VALUE,READING=VALUE] such as A0=T:°C:0.52=0,1.52=100");
    return false;
  };
  // The first '=' ends the channel, later ones belong to the points: A0=T:°C:0.52=0,1.52=100 gives
  // A0, then the parts T, °C and 0.52=0,1.52=100.
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return bad("no '='");
  const std::string channel_name = text.substr(0, equals);
  const std::optional<std::size_t> index = recorded_index(channel_name, channels);
  if (!index) return bad(channel_name + " is not among the channels recorded");
  const std::vector<std::string> parts = split(std::string_view(text).substr(equals + 1), ':');
  if (parts.size() < 2 || parts.size() > 3) return bad("give a name and a unit, then the conversion if any");
  NamedCalibration made;
  // The recorded channel is kept, not the one parsed from the name: apply_run_setup compares kinds
  // exactly, and "A0" may have matched A0 read raw.
  made.channel = channels[*index];
  made.name = parts[0];
  made.unit = parts[1];
  // An empty unit, as in "A0=T:", is accepted; apply_run_setup then passes a null unit instead of
  // an empty text.
  made.has_unit = !parts[1].empty();
  if (parts.size() == 3) {
    const std::vector<std::string> pairs = split(parts[2], ',');
    if (pairs.size() != 2) return bad("two points, or scale and offset, separated by a comma");
    std::string keys[2];
    double left[2] = {0, 0};
    double right[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const std::size_t at = pairs[i].find('=');
      if (at == std::string::npos) return bad(quoted(pairs[i]) + " is no READING=VALUE");
      keys[i] = pairs[i].substr(0, at);
      const auto value = number_of(pairs[i].substr(at + 1));
      if (!value) return bad(quoted(pairs[i].substr(at + 1)) + " is no number");
      right[i] = *value;
      if (keys[i] != "scale" && keys[i] != "offset") {
        const auto reading = number_of(keys[i]);
        if (!reading) return bad(quoted(keys[i]) + " is no number");
        left[i] = *reading;
      }
    }
    if (keys[0] == "scale" && keys[1] == "offset") {
      made.scale = right[0];
      made.offset = right[1];
    } else {
      orphy_calibration line{};
      // Arguments go reading, value, reading, value: 0.52=0,1.52=100 is passed as 0.52, 0, 1.52,
      // 100. The library may refuse the pair of points, which is reported like a bad text.
      if (orphy_calibration_from_points(left[0], right[0], left[1], right[1], &line) != ORPHY_OK)
        return bad(failure_text(ORPHY_ERR_REFUSED));
      made.scale = line.scale;
      made.offset = line.offset;
    }
  }
  // Reached after every check has passed, so a refused text adds nothing to the setup.
  setup.calibrations.push_back(std::move(made));
  return true;
}

// A0:rising:2.5[:before=N][:timeout=30s|none]
bool read_trigger(const std::string& text, const std::vector<orphy_channel>& channels, RunSetup& setup) {
  const auto bad = [&](const std::string& why) {
    say("--trigger " + text + ": " + why + "; write CHANNEL:rising|falling:LEVEL[:before=N][:timeout=30s]");
    return false;
  };
  // The first three parts have fixed places and the rest are options in any order:
  // A0:rising:2.5:before=10:timeout=30s gives five parts, two of them options. When an option is
  // repeated, the last one counts.
  const std::vector<std::string> parts = split(text, ':');
  if (parts.size() < 3) return bad("too few parts");
  const std::optional<std::size_t> index = recorded_index(parts[0], channels);
  if (!index) return bad(parts[0] + " is not among the channels recorded");
  if (parts[1] != "rising" && parts[1] != "falling") return bad(quoted(parts[1]) + " is neither rising nor falling");
  const auto level = number_of(parts[2]);
  if (!level) return bad(quoted(parts[2]) + " is no level");
  // The index is the place among the recorded channels, not the input's number: with A1 and A0
  // recorded in that order, "A0" gives 1. Without options no samples are kept from before the
  // trigger and the timeout is 60 seconds.
  orphy_trigger trigger{*index, *level, parts[1] == "rising" ? ORPHY_TRIGGER_RISING : ORPHY_TRIGGER_FALLING, 0, 60};
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // rfind with position 0 looks at the start alone, so this asks whether the part begins with
    // "before="; 7 is the length of that prefix.
    if (part.rfind("before=", 0) == 0) {
      const auto before = number_of(part.substr(7));
      // The range is checked before the cast, because converting a negative or too large double to
      // an integer is undefined. The limit of 1e9 also fits an unsigned long of 32 bits, as on
      // Windows.
      if (!before || *before < 0 || *before != std::floor(*before) || *before > 1e9) return bad("before= wants a whole number");
      trigger.samples_before = static_cast<unsigned long>(*before);
    } else if (part == "timeout=none") {
      // An infinite timeout stands for none. The exact text is tested before the "timeout="
      // prefix, which would otherwise send "none" to parse_duration.
      trigger.timeout_seconds = HUGE_VAL;
    } else if (part.rfind("timeout=", 0) == 0) {
      const auto timeout = parse_duration(part.substr(8));
      // Written as a negated comparison so that a NaN would be refused along with zero and
      // negative values.
      if (!timeout || !(*timeout > 0)) return bad("timeout= wants a duration above 0 (30s, 5m) or none");
      trigger.timeout_seconds = *timeout;
    } else {
      return bad(quoted(part) + " is neither before=N nor timeout=DURATION");
    }
  }
  setup.trigger = trigger;
  setup.trigger_text = parts[0] + " " + parts[1] + " through " + number_text(*level);
  return true;
}

// 2s:output=3.0  2s:output=level:128  5s:B3=on
bool read_action(const std::string& text, RunSetup& setup) {
  const auto bad = [&](const std::string& why) {
    say("--at " + text + ": " + why + "; write TIME:output=VOLTS, TIME:output=level:N or TIME:B3=on|off");
    return false;
  };
  // The first ':' ends the time, so 2s:output=level:128 leaves "output=level:128" whole for the
  // tests below.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return bad("no ':' after the time");
  const auto at = parse_duration(text.substr(0, colon));
  if (!at) return bad(quoted(text.substr(0, colon)) + " is no time");
  const std::string what = text.substr(colon + 1);
  orphy_action action{*at, ORPHY_ACTION_OUTPUT_VOLTS, 0, 0};
  // Tested before "output=", which is a prefix of this form too and would try to read "level:128"
  // as volts.
  if (what.rfind("output=level:", 0) == 0) {
    const auto level = number_of(what.substr(13));
    if (!level) return bad(quoted(what.substr(13)) + " is no level");
    action.kind = ORPHY_ACTION_OUTPUT_LEVEL;
    action.value = *level;
  } else if (what.rfind("output=", 0) == 0) {
    const auto volts = number_of(what.substr(7));
    if (!volts) return bad(quoted(what.substr(7)) + " is no number of volts");
    action.value = *volts;
  } else if (what.size() >= 4 && (what[0] == 'B' || what[0] == 'b') && what[2] == '=') {
    const std::string state = what.substr(3);
    // The output is a single digit at a fixed place: "B3=on" has '3' at 1 and '=' at 2. A longer
    // number such as "B10=on" fails the test for '=' and ends in the last branch.
    if (what[1] < '0' || what[1] > '9') return bad(quoted(what.substr(0, 2)) + " is no binary output");
    if (state != "on" && state != "off") return bad("a binary output is set on or off");
    action.kind = ORPHY_ACTION_BINARY_OUTPUT;
    action.output = what[1] - '0';
    action.value = state == "on" ? 1 : 0;
  } else {
    return bad(quoted(what) + " sets nothing");
  }
  setup.actions.push_back(action);
  return true;
}

}  // namespace

bool read_setup_file(const RunSetupRequest& request, RunSetup& setup) {
  // Set before the early return, so --keep-volts counts without a setup file too; with one, either
  // source can turn it on.
  setup.keep_volts = request.keep_volts;
  if (request.setup_file.empty()) return true;
  orphy_setup* file = nullptr;
  if (const orphy_status status = orphy_setup_read_file(request.setup_file.c_str(), &file); status != ORPHY_OK) {
    say("--setup: " + failure_text(status));
    return false;
  }
  // From here the RunSetup owns the file and frees it; the later functions borrow the pointer
  // through get().
  setup.file.reset(file);
  double interval = 0;
  unsigned long samples = 0;
  double duration = 0;
  int keep_volts = 0;
  // The call fills in the whole schedule but only keep_volts is used here; schedule_from_setup
  // asks again for the rest.
  orphy_setup_schedule(file, &interval, &samples, &duration, &keep_volts);
  setup.keep_volts = setup.keep_volts || keep_volts != 0;
  return true;
}

// Without a file the caller's channels stay as they are; with one they are replaced, and false
// then means that the file lists none. The calibrations read along the way are dropped, as
// apply_run_setup fetches them again.
bool channels_from_setup(const RunSetup& setup, std::vector<orphy_channel>& channels) {
  if (!setup.file) return false;
  std::size_t count = 0;
  orphy_setup_channel_count(setup.file.get(), &count);
  channels.clear();
  for (std::size_t i = 0; i < count; ++i) {
    orphy_channel channel{};
    orphy_calibration calibration{};
    orphy_setup_channel(setup.file.get(), i, &channel, &calibration);
    channels.push_back(channel);
  }
  return !channels.empty();
}

// The outputs are zeroed first, so a caller without a setup file gets 0 for all three instead of
// old values.
void schedule_from_setup(const RunSetup& setup, double& interval, unsigned long& samples, double& duration) {
  interval = 0;
  samples = 0;
  duration = 0;
  if (!setup.file) return;
  int keep_volts = 0;
  orphy_setup_schedule(setup.file.get(), &interval, &samples, &duration, &keep_volts);
}

// Appends to the actions and calibrations already in `setup`, so call it once for each RunSetup,
// after read_setup_file and with the channels in their final order.
bool read_run_options(const RunSetupRequest& request, const std::vector<orphy_channel>& channels, RunSetup& setup) {
  if (setup.file) {
    std::size_t count = 0;
    orphy_setup_action_count(setup.file.get(), &count);
    for (std::size_t i = 0; i < count; ++i) {
      orphy_action action{};
      orphy_setup_action(setup.file.get(), i, &action);
      setup.actions.push_back(action);
    }
    int has_trigger = 0;
    orphy_trigger trigger{};
    orphy_setup_trigger(setup.file.get(), &has_trigger, &trigger);
    // A trigger on the command line makes the file's be skipped altogether, so the file's trigger
    // channel need not be recorded then.
    if (has_trigger && request.trigger.empty()) {
      orphy_channel channel{};
      orphy_calibration calibration{};
      orphy_setup_channel(setup.file.get(), trigger.channel_index, &channel, &calibration);
      const char* name = "";
      const char* unit = "";
      orphy_channel_name(channel, &name, &unit);
      const std::optional<std::size_t> index = recorded_index(name, channels);
      if (!index) {
        say("--setup: its trigger is on " + std::string(name) + ", which is not among the channels recorded");
        return false;
      }
      // The file's index counts the file's channels and has to be turned into a place among the
      // recorded ones. If the file lists A0 and A1 with its trigger at 1, and A1 alone is
      // recorded, the index becomes 0.
      trigger.channel_index = *index;
      setup.trigger = trigger;
      setup.trigger_text = std::string(name) + (trigger.edge == ORPHY_TRIGGER_RISING ? " rising" : " falling") +
                           " through " + number_text(trigger.level);
    }
  }
  for (const std::string& text : request.calibrations)
    if (!read_calibration(text, channels, setup)) return false;
  if (!request.trigger.empty() && !read_trigger(request.trigger, channels, setup)) return false;
  for (const std::string& text : request.actions)
    if (!read_action(text, setup)) return false;
  return true;
}

// Stops at the first refusal and leaves on the recording what was set before it, so a recording
// that gave false is not fully set up.
bool apply_run_setup(orphy_recording* recording, const std::vector<orphy_channel>& channels, const RunSetup& setup) {
  const auto refused = [](const std::string& what, orphy_status status) {
    say(what + ": " + failure_text(status));
    return false;
  };
  if (setup.file) {
    std::size_t count = 0;
    orphy_setup_channel_count(setup.file.get(), &count);
    for (std::size_t s = 0; s < count; ++s) {
      orphy_channel channel{};
      orphy_calibration calibration{};
      orphy_setup_channel(setup.file.get(), s, &channel, &calibration);
      // The search goes on after a match, so a channel recorded twice is calibrated in both
      // places. A channel of the file that is not recorded is passed over without a message.
      for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!same_channel(channels[i], channel)) continue;
        if (const orphy_status status = orphy_record_set_calibration(recording, i, &calibration); status != ORPHY_OK)
          return refused("--setup", status);
      }
    }
  }
  // Set after the file's, so that for a channel named in both the command line has the last word.
  for (const NamedCalibration& c : setup.calibrations) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (!same_channel(channels[i], c.channel)) continue;
      // The name and unit point into the strings of `setup`, which outlives the call.
      const orphy_calibration calibration{c.name.c_str(), c.has_unit ? c.unit.c_str() : nullptr, c.scale, c.offset};
      if (const orphy_status status = orphy_record_set_calibration(recording, i, &calibration); status != ORPHY_OK)
        return refused("--calibrate", status);
    }
  }
  if (setup.trigger)
    if (const orphy_status status = orphy_record_set_trigger(recording, &*setup.trigger); status != ORPHY_OK)
      return refused("--trigger", status);
  // Added in the order of the list, because run_setup_summary later asks for each action by its
  // index in that same list.
  for (const orphy_action& action : setup.actions)
    if (const orphy_status status = orphy_record_add_action(recording, &action); status != ORPHY_OK)
      return refused("--at", status);
  return true;
}

void calibrated_columns(orphy_recording* recording, const std::vector<orphy_channel>& channels, bool keep_volts,
                        std::vector<Column>& columns, std::vector<ColumnSource>& sources) {
  columns.clear();
  sources.clear();
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const Column own = column_of(channels[i]);
    const char* name = nullptr;
    const char* unit = nullptr;
    Column column = own;
    if (orphy_record_column(recording, i, &name, &unit) == ORPHY_OK) column = {name, unit};
    columns.push_back(column);
    // Both lists grow together, so sources[k] tells where columns[k] gets its value. One converted
    // analog channel with keep_volts gives two columns, with sources {0, false} and {0, true}.
    sources.push_back({i, false});
    // The volts beside a converted analog channel; a binary input has none.
    const bool converted = column.name != own.name || column.unit != own.unit;
    if (keep_volts && converted && channels[i].kind != ORPHY_BINARY_INPUT) {
      columns.push_back(own);
      sources.push_back({i, true});
    }
  }
}

// Null means that one of the two library calls failed, with the reason in `status`. A shortest
// interval of 0.01 s gives the trial an interval of 1.01 s.
TrialRecording trial_recording(orphy_box* box, const std::vector<orphy_channel>& channels, unsigned long samples,
                               orphy_status& status) {
  double floor = 0;
  status = orphy_record_min_interval(channels.data(), channels.size(), &floor);
  if (status != ORPHY_OK) return nullptr;
  orphy_record_options options{};
  options.channels = channels.data();
  options.channel_count = channels.size();
  // A second beside the scan is more than any action takes.
  options.interval_seconds = floor + 1;
  if (samples == 1)
    options.samples = 1;
  else
    options.duration_seconds = HUGE_VAL;
  orphy_recording* recording = nullptr;
  status = orphy_record_start(box, &options, &recording);
  return TrialRecording(status == ORPHY_OK ? recording : nullptr);
}

std::optional<LateAction> action_beyond_every_run(const std::vector<orphy_action>& actions, double duration_seconds) {
  // Zero stands for no duration and infinity for a run without end; neither has an end that an
  // action could miss.
  if (!std::isfinite(duration_seconds) || !(duration_seconds > 0)) return std::nullopt;
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i].at_seconds >= duration_seconds)
      return LateAction{i, "an action at " + number_text(actions[i].at_seconds) + " s is beyond the run: it lasts " +
                               number_text(duration_seconds) + " s"};
  return std::nullopt;
}

// Meant for after the run, as it asks the recording which actions were done. Without a trigger or
// actions the result is empty.
std::vector<std::string> run_setup_summary(orphy_recording* recording, const RunSetup& setup) {
  std::vector<std::string> lines;
  if (setup.trigger) {
    std::string line = "trigger: " + setup.trigger_text;
    if (setup.trigger->samples_before > 0)
      line += "; up to " + std::to_string(setup.trigger->samples_before) + " samples kept from before it";
    lines.push_back(line);
  }
  if (!setup.actions.empty()) {
    std::size_t performed = 0;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < setup.actions.size(); ++i) {
      int done = 0;
      orphy_status result = ORPHY_OK;
      // An action that is not done, or whose state cannot be read, is left out. A failed one still
      // counts as performed: of three actions, two done and one of those failing gives "2 of 3 (1
      // failed".
      if (orphy_record_action_done(recording, i, &done, nullptr, &result) != ORPHY_OK || !done) continue;
      ++performed;
      if (result != ORPHY_OK) ++failed;
    }
    std::string line = "output actions performed: " + std::to_string(performed) + " of " +
                       std::to_string(setup.actions.size());
    if (failed > 0) line += " (" + std::to_string(failed) + " failed: see the status column)";
    else if (performed > 0) line += " (their times are in the status column)";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace orphy::app
