// Setup files through orphy.h: what a good file gives back, the field or
// line a bad one is refused for, and a setup applied to a recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace {

using orphy::box_tests::RunningBox;

// Returns the message as an owned string, so later library calls cannot change it. The buffer
// starts out unset, so this relies on orphy_last_error writing a terminated text into it.
std::string last_error() {
  char text[512];
  orphy_last_error(text, sizeof text);
  return text;
}

// Parses on construction and frees on destruction, so a failed ASSERT, which returns from the test
// at once, still releases the setup. Use it in place and do not copy it: a copy would hold the
// same pointer and free it a second time.
struct Parsed {
  explicit Parsed(const std::string& text) { status = orphy_setup_parse(text.data(), text.size(), &setup); }
  ~Parsed() { orphy_setup_free(setup); }
  orphy_setup* setup = nullptr;
  // Starts as an error, so it reads ORPHY_OK just when the parse has said so.
  orphy_status status = ORPHY_ERR_CLOSED;
};

// Shared by three tests whose expected numbers come from it, so a change here means changing them
// too. The two points of A0 lie 1.00 V and 100 °C apart, which gives scale 100 and offset -52. The
// trigger level is in the calibrated unit: 25 °C is reached at 0.77 V.
const char* const full_setup = R"({
  "channels": [
    {"channel": "A0", "name": "T", "unit": "°C",
     "points": [{"reading": 0.52, "value": 0}, {"reading": 1.52, "value": 100}]},
    {"channel": "A1", "name": "U", "unit": "V", "scale": 2, "offset": -1},
    {"channel": "B2", "name": "door"}
  ],
  "interval_seconds": 0.5,
  "duration_seconds": 60,
  "keep_volts": true,
  "trigger": {"channel": "A0", "edge": "rising", "level": 25, "before": 10, "timeout_seconds": 30},
  "actions": [
    {"at_seconds": 2, "output_volts": 3.0},
    {"at_seconds": 3, "output_level": 128},
    {"at_seconds": 5, "binary_output": "B3", "on": true}
  ]
})";

// Reads the parsed setup back through each getter in turn: channels, schedule, trigger, actions.
// The counts are asserted before the indexed calls, so a wrong count stops the test before entries
// are compared.
TEST(SetupFile, GivesBackEverythingAFullFileSays) {
  Parsed parsed(full_setup);
  ASSERT_EQ(parsed.status, ORPHY_OK) << last_error();
  size_t count = 0;
  ASSERT_EQ(orphy_setup_channel_count(parsed.setup, &count), ORPHY_OK);
  ASSERT_EQ(count, 3u);
  orphy_channel channel{};
  orphy_calibration calibration{};
  ASSERT_EQ(orphy_setup_channel(parsed.setup, 0, &channel, &calibration), ORPHY_OK);
  EXPECT_EQ(channel.kind, ORPHY_ANALOG_VOLTS);
  EXPECT_EQ(channel.number, 0);
  EXPECT_STREQ(calibration.name, "T");
  EXPECT_STREQ(calibration.unit, "°C");
  // The setup holds a line worked out from the points: 100 * 0.52 - 52 = 0 and 100 * 1.52 - 52 =
  // 100. The comparison allows a small error because 0.52 and 1.52 have no exact binary form.
  EXPECT_NEAR(calibration.scale * 0.52 + calibration.offset, 0, 1e-9);
  EXPECT_NEAR(calibration.scale * 1.52 + calibration.offset, 100, 1e-9);
  ASSERT_EQ(orphy_setup_channel(parsed.setup, 1, &channel, &calibration), ORPHY_OK);
  // A scale and offset written in the file are taken over as they are, and 2 and -1 are exact in
  // binary, so plain equality holds.
  EXPECT_EQ(calibration.scale, 2);
  EXPECT_EQ(calibration.offset, -1);
  ASSERT_EQ(orphy_setup_channel(parsed.setup, 2, &channel, &calibration), ORPHY_OK);
  EXPECT_EQ(channel.kind, ORPHY_BINARY_INPUT);
  EXPECT_STREQ(calibration.name, "door");
  // A unit the file does not give comes back as a null pointer and not as an empty string, so
  // callers must test it before printing.
  EXPECT_EQ(calibration.unit, nullptr);
  // Three channels have the indexes 0 to 2, so 3 is the first one past the end. That is refused,
  // not reported as a bad argument.
  EXPECT_EQ(orphy_setup_channel(parsed.setup, 3, &channel, &calibration), ORPHY_ERR_REFUSED);

  double interval = 0;
  // Starts at 9 so that the 0 expected below must have been written by the call. The file gives
  // its length in seconds, which leaves the sample count at 0.
  unsigned long samples = 9;
  double duration = 0;
  int keep_volts = 0;
  ASSERT_EQ(orphy_setup_schedule(parsed.setup, &interval, &samples, &duration, &keep_volts), ORPHY_OK);
  EXPECT_EQ(interval, 0.5);
  EXPECT_EQ(samples, 0u);
  EXPECT_EQ(duration, 60);
  EXPECT_EQ(keep_volts, 1);

  int has_trigger = 0;
  orphy_trigger trigger{};
  ASSERT_EQ(orphy_setup_trigger(parsed.setup, &has_trigger, &trigger), ORPHY_OK);
  EXPECT_EQ(has_trigger, 1);
  EXPECT_EQ(trigger.channel_index, 0u);
  EXPECT_EQ(trigger.edge, ORPHY_TRIGGER_RISING);
  EXPECT_EQ(trigger.level, 25);
  EXPECT_EQ(trigger.samples_before, 10u);
  EXPECT_EQ(trigger.timeout_seconds, 30);

  ASSERT_EQ(orphy_setup_action_count(parsed.setup, &count), ORPHY_OK);
  ASSERT_EQ(count, 3u);
  // One value field serves the three kinds of action: volts (3.0), an output level (128), or 1 for
  // a binary output switched on. For the last kind, output holds the number from the name, so "B3"
  // gives 3.
  orphy_action action{};
  ASSERT_EQ(orphy_setup_action(parsed.setup, 0, &action), ORPHY_OK);
  EXPECT_EQ(action.kind, ORPHY_ACTION_OUTPUT_VOLTS);
  EXPECT_EQ(action.value, 3.0);
  ASSERT_EQ(orphy_setup_action(parsed.setup, 1, &action), ORPHY_OK);
  EXPECT_EQ(action.kind, ORPHY_ACTION_OUTPUT_LEVEL);
  EXPECT_EQ(action.value, 128);
  ASSERT_EQ(orphy_setup_action(parsed.setup, 2, &action), ORPHY_OK);
  EXPECT_EQ(action.kind, ORPHY_ACTION_BINARY_OUTPUT);
  EXPECT_EQ(action.output, 3);
  EXPECT_EQ(action.value, 1);
  EXPECT_EQ(action.at_seconds, 5);
}

// A calibration given by two points comes back as those points, so a page
// that loads the file shows what the user measured; scale and offset, or
// none, give no points.
TEST(SetupFile, GivesBackTheUsersOwnReferencePoints) {
  Parsed parsed(full_setup);
  ASSERT_EQ(parsed.status, ORPHY_OK) << last_error();
  // One row for each channel of full_setup, with index counting in the order of the file.
  struct Expected {
    std::size_t index;
    int has_points;
    double readings[2];
    double values[2];
  };
  const Expected cases[] = {
      {0, 1, {0.52, 1.52}, {0, 100}},  // exactly as written, not two points of the line
      {1, 0, {0, 0}, {0, 0}},          // scale and offset
      {2, 0, {0, 0}, {0, 0}},          // a binary input: a name only
  };
  for (const Expected& c : cases) {
    // The 9s match none of the expected values, so the zeros for channels without points show that
    // the call clears its outputs and does not merely leave them alone.
    int has_points = 9;
    double readings[2] = {9, 9};
    double values[2] = {9, 9};
    ASSERT_EQ(orphy_setup_channel_points(parsed.setup, c.index, &has_points, readings, values), ORPHY_OK);
    EXPECT_EQ(has_points, c.has_points) << c.index;
    for (int i = 0; i < 2; ++i) {
      // Exact equality is meant here: the stored points must be the very doubles the file gave.
      // Points worked back from scale and offset could differ in the last digits.
      EXPECT_EQ(readings[i], c.readings[i]) << c.index;
      EXPECT_EQ(values[i], c.values[i]) << c.index;
    }
  }
  // An index past the end is refused with a message naming it, while a null setup or a null output
  // pointer is a bad argument. Callers can tell the two apart by the status.
  int has_points = 0;
  double readings[2];
  double values[2];
  EXPECT_EQ(orphy_setup_channel_points(parsed.setup, 3, &has_points, readings, values), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("no channel 3"), std::string::npos) << last_error();
  EXPECT_EQ(orphy_setup_channel_points(parsed.setup, 0, nullptr, readings, values), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_setup_channel_points(nullptr, 0, &has_points, readings, values), ORPHY_ERR_ARGUMENT);

  // Points in falling order and below zero stay as given.
  Parsed falling(R"({"channels": [{"channel": "A3", "points": [{"reading": 4.5, "value": -20},
                                                               {"reading": 0.5, "value": 60}]}]})");
  // These points give a falling line, with scale 80 / -4 = -20 and offset 70. Sorting them by
  // reading would put 0.5 first and fail the checks below.
  ASSERT_EQ(falling.status, ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_setup_channel_points(falling.setup, 0, &has_points, readings, values), ORPHY_OK);
  EXPECT_EQ(has_points, 1);
  EXPECT_EQ(readings[0], 4.5);
  EXPECT_EQ(values[0], -20);
  EXPECT_EQ(readings[1], 0.5);
  EXPECT_EQ(values[1], 60);
}

// The channel is written "a4" and the trigger names "A4", so the parse has to ignore case both
// when reading a channel and when matching the trigger to it.
TEST(SetupFile, AShortFileLeavesTheRestUnsaidAndATriggerGetsItsDefaultTimeOut) {
  Parsed parsed(R"({"channels": [{"channel": "a4", "raw": true}], "until_stopped": true,
                    "trigger": {"channel": "A4", "edge": "falling", "level": 100}})");
  ASSERT_EQ(parsed.status, ORPHY_OK) << last_error();
  orphy_channel channel{};
  orphy_calibration calibration{};
  ASSERT_EQ(orphy_setup_channel(parsed.setup, 0, &channel, &calibration), ORPHY_OK);
  EXPECT_EQ(channel.kind, ORPHY_ANALOG_RAW);
  EXPECT_EQ(calibration.name, nullptr);
  // Without a calibration the scale is 1, which leaves readings as they are, and the missing name
  // is a null pointer.
  EXPECT_EQ(calibration.scale, 1);
  double interval = 9;
  unsigned long samples = 9;
  double duration = 0;
  int keep_volts = 9;
  ASSERT_EQ(orphy_setup_schedule(parsed.setup, &interval, &samples, &duration, &keep_volts), ORPHY_OK);
  // 0 stands for an interval the file does not give. It cannot be mistaken for a given one, since
  // a file's interval must be above 0.
  EXPECT_EQ(interval, 0);
  // "until_stopped" is handed back as an infinite duration, so code that does sums with the
  // duration must expect infinity.
  EXPECT_TRUE(std::isinf(duration));
  EXPECT_EQ(keep_volts, 0);
  int has_trigger = 0;
  orphy_trigger trigger{};
  ASSERT_EQ(orphy_setup_trigger(parsed.setup, &has_trigger, &trigger), ORPHY_OK);
  EXPECT_EQ(trigger.timeout_seconds, 60);
  EXPECT_EQ(trigger.samples_before, 0u);
}

// A file to be refused and the words its message must contain. The pointers refer to string
// literals, which live as long as the program, so nothing is freed.
struct BadFile {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores; googletest rejects other names.
  const char* name;
  const char* text;
  const char* reason;  // what orphy_last_error must hold
};

class SetupFileRefused : public ::testing::TestWithParam<BadFile> {};

TEST_P(SetupFileRefused, NamesTheLineOrTheField) {
  const BadFile& c = GetParam();
  // Points at itself just to be non-null, so the check below proves that a refused parse sets the
  // pointer to null. This value must not be used or freed.
  orphy_setup* setup = reinterpret_cast<orphy_setup*>(&setup);
  EXPECT_EQ(orphy_setup_parse(c.text, std::string(c.text).size(), &setup), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(setup, nullptr);
  // Looks for a part of the message, so a row may give the field's path alone, as "trigger.edge"
  // does, and leave the wording free.
  EXPECT_NE(last_error().find(c.reason), std::string::npos) << last_error();
}

// Each row breaks one rule, so the message can be tied to it. In "not_json" the stray comma stands
// on the third line of the text. In "trigger_out_of_reach" an input of 0 to 5 V with scale 100
// reads 0 to 500, so level 600 could not be met. In "twice" the second A0 is raw and the first in
// volts, yet they count as the same input.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFileRefused,
    ::testing::Values(
        BadFile{"not_json", "{\n  \"channels\": [\n    {\"channel\": \"A0\",}\n  ]\n}", "line 3"},
        BadFile{"empty", "", "not JSON"},
        BadFile{"no_channels", R"({"interval_seconds": 1})", "channels: missing"},
        BadFile{"unknown_channel", R"({"channels": [{"channel": "A8"}]})", "channels[0].channel: 'A8' is no channel"},
        BadFile{"raw_binary", R"({"channels": [{"channel": "B1", "raw": true}]})", "channels[0].channel"},
        BadFile{"misspelt_field", R"({"channels": [{"channel": "A0", "unti": "V"}]})", "channels[0].unti: unknown field"},
        BadFile{"equal_points",
                R"({"channels": [{"channel": "A0", "points": [{"reading": 1, "value": 0}, {"reading": 1, "value": 9}]}]})",
                "channels[0].points: the two reference points have the same reading"},
        BadFile{"one_point", R"({"channels": [{"channel": "A0", "points": [{"reading": 1, "value": 0}]}]})",
                "channels[0].points: must be two points"},
        BadFile{"points_and_scale",
                R"({"channels": [{"channel": "A0", "scale": 2, "points": [{"reading": 0, "value": 0}, {"reading": 1, "value": 9}]}]})",
                "not both"},
        BadFile{"scale_text", R"({"channels": [{"channel": "A0", "scale": "2"}]})", "channels[0].scale: must be a number"},
        BadFile{"twice", R"({"channels": [{"channel": "A0"}, {"channel": "A0", "raw": true}]})", "channels[1]: the same input"},
        BadFile{"two_lengths", R"({"channels": [{"channel": "A0"}], "samples": 3, "duration_seconds": 5})", "at most one"},
        BadFile{"negative_interval", R"({"channels": [{"channel": "A0"}], "interval_seconds": -1})", "interval_seconds: must be above 0"},
        BadFile{"trigger_elsewhere", R"({"channels": [{"channel": "A0"}], "trigger": {"channel": "A1", "edge": "rising", "level": 1}})",
                "trigger.channel: A1 is not among the channels"},
        BadFile{"trigger_edge", R"({"channels": [{"channel": "A0"}], "trigger": {"channel": "A0", "edge": "up", "level": 1}})",
                "trigger.edge"},
        BadFile{"trigger_out_of_reach",
                R"({"channels": [{"channel": "A0", "scale": 100}], "trigger": {"channel": "A0", "edge": "rising", "level": 600}})",
                "trigger: the channel reads from 0 to 500"},
        BadFile{"action_without_what", R"({"channels": [{"channel": "A0"}], "actions": [{"at_seconds": 1}]})", "actions[0]: give one of"},
        BadFile{"action_volts", R"({"channels": [{"channel": "A0"}], "actions": [{"at_seconds": 1, "output_volts": 7}]})",
                "actions[0]: the output takes 0 to 5 V"},
        BadFile{"action_output", R"({"channels": [{"channel": "A0"}], "actions": [{"at_seconds": 1, "binary_output": "B9", "on": true}]})",
                "actions[0].binary_output"},
        BadFile{"action_negative", R"({"channels": [{"channel": "A0"}], "actions": [{"at_seconds": -2, "output_level": 1}]})",
                "actions[0].at_seconds"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, so it runs once and not for each BadFile; the rows above are listed under
// Cases/SetupFileRefused.
TEST(SetupFileRefused, AFileThatCannotBeReadSaysWhy) {
  orphy_setup* setup = nullptr;
  EXPECT_EQ(orphy_setup_read_file("/nonexistent/setup.json", &setup), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(setup, nullptr);
  EXPECT_NE(last_error().find("/nonexistent/setup.json: No such file"), std::string::npos) << last_error();
  EXPECT_EQ(orphy_setup_parse(nullptr, 0, &setup), ORPHY_ERR_ARGUMENT);
  // Passes by not crashing. Parsed depends on this, since its destructor frees a null pointer
  // after a refused parse.
  orphy_setup_free(nullptr);
}

// Applies one setup, read from disk, to three recordings in turn: one that fits, one without the
// trigger's channel and one too short for the actions. The setup is not used up by applying it, so
// it is freed after the last recording.
TEST(SetupFileApplied, CalibratesTheRecordedChannelsAndRefusesATriggerOnOneNotRecorded) {
  RunningBox running({"--analog", "0=128", "--analog", "1=51"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  orphy_box* box = nullptr;
  ASSERT_EQ(orphy_open(running.link().c_str(), &box), ORPHY_OK);
  const std::string path = running.folder() + "/setup.json";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(full_setup, file);
  std::fclose(file);
  orphy_setup* setup = nullptr;
  ASSERT_EQ(orphy_setup_read_file(path.c_str(), &setup), ORPHY_OK) << last_error();

  // A1 and A0, not B2: the setup's order and extra channels do not matter.
  const std::vector<orphy_channel> channels{{ORPHY_ANALOG_VOLTS, 1}, {ORPHY_ANALOG_VOLTS, 0}};
  // Samples 0.5 s apart for 60 s; the 0 between them leaves the sample count open.
  orphy_record_options options{channels.data(), channels.size(), 0.5, 0, 60};
  orphy_recording* recording = nullptr;
  ASSERT_EQ(orphy_record_start(box, &options, &recording), ORPHY_OK);
  ASSERT_EQ(orphy_setup_apply(setup, recording), ORPHY_OK) << last_error();
  const char* name = nullptr;
  const char* unit = nullptr;
  // Names follow the input, not the position. Column 0 records A1 and must be called "U"; matching
  // by position would give it "T", the first channel of the file.
  ASSERT_EQ(orphy_record_column(recording, 0, &name, &unit), ORPHY_OK);
  EXPECT_STREQ(name, "U");
  ASSERT_EQ(orphy_record_column(recording, 1, &name, &unit), ORPHY_OK);
  EXPECT_STREQ(name, "T");
  EXPECT_STREQ(unit, "°C");
  // Starts at 5 so that the 0 must come from the call. Index 2 is the last action of the file, so
  // finding it shows that the whole list reached the recording, where it has not run yet.
  int done = 5;
  EXPECT_EQ(orphy_record_action_done(recording, 2, &done, nullptr, nullptr), ORPHY_OK);
  EXPECT_EQ(done, 0);
  orphy_record_free(recording);

  // An unrecorded B2 was simply passed over above, but the trigger watches A0, and without that
  // channel it could not fire, so the whole setup is refused.
  const std::vector<orphy_channel> only_a1{{ORPHY_ANALOG_VOLTS, 1}};
  options = orphy_record_options{only_a1.data(), only_a1.size(), 0.5, 0, 60};
  ASSERT_EQ(orphy_record_start(box, &options, &recording), ORPHY_OK);
  EXPECT_EQ(orphy_setup_apply(setup, recording), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("trigger: its channel is not recorded"), std::string::npos) << last_error();
  orphy_record_free(recording);

  // An action past a short run is the recording's refusal, named by its place in the file.
  options = orphy_record_options{channels.data(), channels.size(), 0.5, 4, 0};
  // Four samples 0.5 s apart span 1.5 s from first to last, so the file's first action, due at 2
  // s, comes too late.
  ASSERT_EQ(orphy_record_start(box, &options, &recording), ORPHY_OK);
  EXPECT_EQ(orphy_setup_apply(setup, recording), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("actions[0]: an action at 2 s is beyond the run"), std::string::npos) << last_error();
  orphy_record_free(recording);
  orphy_setup_free(setup);
  orphy_close(box);
  EXPECT_EQ(running.transcript(), "");
}

}  // namespace
