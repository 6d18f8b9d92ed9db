// `orphy record` with channels in their own units, a start on a trigger and
// output actions, against orphy-box: the file's columns and status notes,
// what the box heard, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;

void write_file(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

double number(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(RecordRunSetup, ACalibratedColumnHoldsItsArithmeticWithTheVoltsBeside) {
  RunningBox box({"--analog", "0=128", "--binary", "2=1"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("t.csv");
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "A0,B2", "--every", "0.3", "--samples",
                               "3", "--calibrate", "A0=T:°C:0.52=0,1.52=100", "--calibrate", "B2=door:",
                               "--keep-volts", "-o", csv});
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  // 3 ticks: rows, or ticks a loaded machine skipped, counted.
  const std::size_t said = run.err.find(" samples every 0.3 s to " + csv + "; ticks skipped: ");
  ASSERT_NE(said, std::string::npos) << run.err;
  const unsigned long rows = std::stoul(run.err.substr(run.err.rfind("orphy: ", said) + 7));
  const unsigned long skipped = std::stoul(run.err.substr(run.err.find("ticks skipped: ", said) + 15));
  EXPECT_EQ(rows + skipped, 3u) << run.err;
  const std::vector<std::string> lines = lines_of(read_file(csv));
  ASSERT_EQ(lines.size(), rows + 1);
  EXPECT_EQ(lines[0], "elapsed (s),time,T (°C),A0 (V),door,status");
  const double volts = 128 * 5.0 / 255;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = cells_of(lines[i]);
    ASSERT_EQ(cells.size(), 6u) << lines[i];
    EXPECT_NEAR(number(cells[2]), (volts - 0.52) * 100, 1e-9) << lines[i];
    EXPECT_DOUBLE_EQ(number(cells[3]), volts) << lines[i];
    EXPECT_EQ(cells[4], "1");
    if (skipped_in(cells[5]) == 0) {
      EXPECT_EQ(cells[5], "");
    }
  }
}

// A whole practical from a setup file: the trigger on the box's sine, a step
// on the output, a calibrated channel.
TEST(RecordRunSetup, ASetupFileRunsTriggerStepAndCalibrationInOneGo) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  // The sine nearest the middle is the steepest; two readings tell its way.
  int channel = 0;
  double first = 0;
  double second = 0;
  {
    orphy_box* open = nullptr;
    ASSERT_EQ(orphy_open(box.link().c_str(), &open), ORPHY_OK);
    double nearest = 10;
    for (int i = 0; i < 4; ++i) {
      double volts = 0;
      ASSERT_EQ(orphy_read_volts(open, i, &volts), ORPHY_OK);
      if (std::abs(volts - 2.5) < nearest) {
        nearest = std::abs(volts - 2.5);
        channel = i;
      }
    }
    ASSERT_EQ(orphy_read_volts(open, channel, &first), ORPHY_OK);
    ASSERT_EQ(orphy_read_volts(open, channel, &second), ORPHY_OK);
    orphy_close(open);
  }
  const bool rising = second >= first;
  // In the file's unit: 10 units a volt, from -5 at 0 V. The level is a few
  // tens of ms ahead on the sine; a program slow to start (a sanitizer
  // build, Wine) misses that crossing and takes the next one, a period
  // (20 s) later: the trigger waits longer than that.
  const double level = (second + (rising ? 0.4 : -0.4)) * 10 - 5;
  std::string name = "A";
  name += std::to_string(channel);
  TempFolder folder;
  const std::string setup = folder.file("practical.json");
  char text[1024];
  std::snprintf(text, sizeof text, R"({
  "channels": [{"channel": "%s", "name": "x", "unit": "cm",
                "points": [{"reading": 0, "value": -5}, {"reading": 1, "value": 5}]}],
  "interval_seconds": 0.25,
  "samples": 6,
  "keep_volts": true,
  "trigger": {"channel": "%s", "edge": "%s", "level": %.6f, "before": 2, "timeout_seconds": 30},
  "actions": [{"at_seconds": 0.3, "output_volts": 2.0}]
})",
                name.c_str(), name.c_str(), rising ? "rising" : "falling", level);
  write_file(setup, text);
  const std::string csv = folder.file("run.csv");
  const Ended run = run_orphy({"record", "--port", box.link(), "--setup", setup, "-o", csv}, 60);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_NE(run.err.find("trigger: " + name + (rising ? " rising" : " falling")), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("output actions performed: 1 of 1"), std::string::npos) << run.err;

  const std::vector<std::string> lines = lines_of(read_file(csv));
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(cells_of(lines[i]));
  ASSERT_FALSE(rows.empty()) << run.err;
  EXPECT_EQ(lines[0], "elapsed (s),time,x (cm)," + name + " (V),status");
  // Each row's tick, counting those a loaded machine skipped before it
  // (said in its status), and its note (the status less that count).
  std::vector<unsigned long> ticks;
  std::vector<std::string> notes;
  unsigned long tick = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u) << lines[i + 1];
    const std::string& status = rows[i][4];
    tick += skipped_in(status);
    ticks.push_back(tick++);
    const std::size_t counted = status.find(" skipped before this row");
    std::string note = status;
    if (counted != std::string::npos) {
      const std::size_t rest = status.find(" / ", counted);
      note = rest == std::string::npos ? "" : status.substr(rest + 3);
    }
    notes.push_back(note);
  }
  // Up to 2 kept: a busy machine may start the recording when the sine is already near the level.
  const std::size_t kept = std::find(notes.begin(), notes.end(), "trigger") - notes.begin();
  ASSERT_LT(kept, rows.size()) << read_file(csv);
  ASSERT_GE(kept, 1u) << read_file(csv);
  ASSERT_LE(kept, 2u) << read_file(csv);
  // The trigger's tick and 5 more, from the first kept row: rows, or ticks
  // skipped and counted.
  const unsigned long origin = ticks[kept];
  unsigned long skipped = 0;
  const std::size_t said = run.err.find("; ticks skipped: ");
  ASSERT_NE(said, std::string::npos) << run.err;
  skipped = std::stoul(run.err.substr(said + 17));
  EXPECT_LE(ticks.back(), origin + 5) << read_file(csv);
  EXPECT_EQ(origin + 6 - ticks.front(), rows.size() + skipped) << read_file(csv) << run.err;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(number(rows[i][0]), 0.25 * (static_cast<double>(ticks[i]) - static_cast<double>(origin)), 1e-9)
        << lines[i + 1];
    // The calibration's arithmetic on the volts beside it.
    EXPECT_NEAR(number(rows[i][2]), number(rows[i][3]) * 10 - 5, 1e-9) << lines[i + 1];
  }
  const auto before_level = [&](double value) { return rising ? value < level : value > level; };
  EXPECT_TRUE(before_level(number(rows[kept - 1][2]))) << lines[kept] << " level " << level;
  EXPECT_FALSE(before_level(number(rows[kept][2]))) << lines[kept + 1] << " level " << level;
  // The step at 0.3 s goes once the scan of 0.25 s is over (or, when a
  // loaded machine made a scan overrun its gap, a later one) and shows on
  // the row scanned next.
  const std::string said_step = "output set to 2 V at ";
  const auto step_row = std::find_if(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(said_step, 0) == 0; });
  ASSERT_NE(step_row, notes.end()) << read_file(csv);
  const std::size_t stepped = step_row - notes.begin();
  const double at = number(step_row->substr(said_step.size()));
  EXPECT_GE(at, 0.3) << *step_row;
  EXPECT_LT(at, 1.3) << *step_row;
  EXPECT_LT(number(rows[stepped - 1][0]), at) << lines[stepped];
  EXPECT_GT(number(rows[stepped][0]), at) << lines[stepped + 1];
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i != kept && i != stepped) {
      EXPECT_EQ(notes[i], "") << lines[i + 1];
    }

  // The box heard the step (level 102) between the scans of those two rows.
  const std::string transcript = box.transcript();
  const std::size_t step = transcript.find("XSA 102\r");
  ASSERT_NE(step, std::string::npos) << transcript;
  EXPECT_NE(box.state().find("level=102"), std::string::npos) << box.state();
  std::string read = "XEA ";
  read += std::to_string(channel);
  read += '\r';
  EXPECT_EQ(count_of(transcript.substr(step), read), rows.size() - stepped) << "scans after the step";
}

TEST(RecordRunSetup, NoTriggerEndsAtItsTimeOutSayingSo) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("none.csv");
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--samples", "5",
                               "--trigger", "A0:falling:1.5:timeout=1s", "-o", csv});
  EXPECT_EQ(run.exit_code, 1) << run.describe();
  EXPECT_NE(run.err.find("no trigger within 1 s: A0 never fell through 1.5 V; nothing was recorded"), std::string::npos)
      << run.err;
  EXPECT_EQ(lines_of(read_file(csv)).size(), 1u) << "a header only";
}

struct Refused {
  const char* name;
  std::vector<std::string> options;
  const char* says;
};

// `orphy record` with the case's options after `given` (BAD_SETUP: a setup
// file with two equal points): refused with its reason, the box untouched.
// Gives what the run printed on standard error.
std::string refused_untouched(const Refused& c, std::vector<std::string> given) {
  RunningBox box({"--analog", "0=128"});
  EXPECT_TRUE(box.ready()) << box.why_not_ready();
  if (!box.ready()) return {};
  TempFolder folder;
  write_file(folder.file("bad.json"), R"({"channels": [{"channel": "A0", "name": "T",
    "points": [{"reading": 1, "value": 0}, {"reading": 1, "value": 100}]}]})");
  std::vector<std::string> args{"record", "--port", box.link()};
  args.insert(args.end(), given.begin(), given.end());
  for (const std::string& option : c.options)
    args.push_back(option == "BAD_SETUP" ? folder.file("bad.json") : option);
  const Ended run = run_orphy(args);
  EXPECT_EQ(run.exit_code, 2) << run.describe();
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  EXPECT_EQ(box.transcript(), "");
  return run.err;
}

class RecordRunSetupRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(RecordRunSetupRefused, BeforeAnythingIsSent) {
  refused_untouched(GetParam(), {"--every", "0.25", "--samples", "4"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRunSetupRefused,
    ::testing::Values(
        Refused{"TriggerOnAChannelNotRecorded", {"--channels", "A0", "--trigger", "A1:rising:2"}, "A1 is not among the channels recorded"},
        Refused{"TriggerNeverReached", {"--channels", "A0", "--trigger", "A0:rising:7"}, "can never come"},
        Refused{"TriggerOnABitAboveOne", {"--channels", "B1", "--trigger", "B1:rising:2"}, "0 or 1"},
        Refused{"TriggerEdge", {"--channels", "A0", "--trigger", "A0:up:2"}, "neither rising nor falling"},
        Refused{"ActionBeyondTheRun", {"--channels", "A0", "--at", "5s:output=1"}, "beyond the run: its last scan is at 0.75 s"},
        Refused{"ActionOutputTooHigh", {"--channels", "A0", "--at", "0.2s:output=6"}, "0 to 5 V"},
        Refused{"ActionOnAnOutputThatDoesNotExist", {"--channels", "A0", "--at", "0.2s:B7=on"}, "B0..B5"},
        Refused{"ActionUnreadable", {"--channels", "A0", "--at", "soon:output=1"}, "'soon' is no time"},
        Refused{"CalibrationWithEqualPoints", {"--channels", "A0", "--calibrate", "A0=T:C:1=0,1=100"}, "same reading"},
        Refused{"CalibrationOfAChannelNotRecorded", {"--channels", "A0", "--calibrate", "A3=T:C"}, "not among the channels"},
        Refused{"SetupWithEqualPoints", {"--setup", "BAD_SETUP"}, "channels[0].points: the two reference points"},
        Refused{"SetupMissing", {"--channels", "A0", "--setup", "/nonexistent.json"}, "/nonexistent.json: No such file"}),
    [](const auto& info) { return std::string(info.param.name); });

// --every min times scans on the box; a setup the run would refuse is
// refused first, and the box hears nothing at all.
class RecordRunSetupRefusedBeforeTiming : public ::testing::TestWithParam<Refused> {};

TEST_P(RecordRunSetupRefusedBeforeTiming, SendsNotEvenTheTimedScans) {
  const std::string err = refused_untouched(GetParam(), {"--channels", "A0", "--every", "min"});
  EXPECT_EQ(err.find("--every min:"), std::string::npos) << "nothing was timed\n" << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordRunSetupRefusedBeforeTiming,
    ::testing::Values(
        Refused{"TriggerNeverReached", {"--samples", "4", "--trigger", "A0:rising:7"}, "can never come"},
        Refused{"CalibrationWithAScaleOf0", {"--samples", "4", "--calibrate", "A0=T:C:scale=0,offset=1"}, "scale of 0"},
        Refused{"CalibrationNameTooLong", {"--samples", "4", "--calibrate", "A0=" + std::string(70, 'n') + ":C"},
                "longer than 63 bytes"},
        Refused{"CalibrationWithEqualPoints", {"--samples", "4", "--calibrate", "A0=T:C:1=0,1=100"}, "same reading"},
        Refused{"SetupWithEqualPoints", {"--samples", "4", "--setup", "BAD_SETUP"}, "the two reference points"},
        Refused{"ActionOutputTooHigh", {"--samples", "4", "--at", "0.2s:output=6"}, "0 to 5 V"},
        Refused{"ActionOnAnOutputThatDoesNotExist", {"--for", "5s", "--at", "0.2s:B7=on"}, "B0..B5"},
        Refused{"ActionAtTheEndOfARunOfADuration", {"--for", "2s", "--at", "2s:output=1"},
                "an action at 2 s is beyond the run: it lasts 2 s"},
        Refused{"ActionInARunOfOneSample", {"--samples", "1", "--at", "0.1s:output=1"},
                "beyond the run: its last scan is at 0 s"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where an action falls among the scans is left to the measured interval:
// on a box that answers 20 ms late, as through a USB adapter, the interval
// leaves time beside the scan (the line's floor alone would not), and the
// action goes.
TEST(RecordRunSetup, EveryMinStillTakesAnActionThatFitsTheMeasuredRun) {
  RunningBox box({"--analog", "0=128", "--delay", "20"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("min.csv");
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "min", "--for", "1s",
                               "--at", "0.5s:output=level:51", "-o", csv});
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_NE(run.err.find("--every min:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("output actions performed: 1 of 1"), std::string::npos) << run.err;
  EXPECT_NE(box.transcript().find("XSA 51\r"), std::string::npos) << box.transcript();
  EXPECT_NE(read_file(csv).find("output set to level 51 at 0."), std::string::npos) << read_file(csv);
}

// --every min with output actions: the interval leaves room beside a scan
// for the longest action, also where the timed scans alone would call for
// less (a box that answers at once), so the run is not refused. A0's scan
// is 0.112 s; 3 V is "XSA 153" CR sent twice, 16 bytes at 9600 baud, plus
// 1 ms for the host: 0.13 s in all.
struct ShortestWithActions {
  const char* name;
  std::vector<std::string> box_options;
};

class RecordAtTheShortestWithActions : public ::testing::TestWithParam<ShortestWithActions> {};

TEST_P(RecordAtTheShortestWithActions, LeavesRoomForTheLongestActionAndPerformsIt) {
  std::vector<std::string> options{"--analog", "0=128"};
  options.insert(options.end(), GetParam().box_options.begin(), GetParam().box_options.end());
  RunningBox box(options);
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("min.csv");
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "min", "--for", "1.5s",
                               "--at", "0.5s:output=3", "--at", "0.8s:B3=on", "-o", csv},
                              60);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const std::size_t said = run.err.find("orphy: --every min: ");
  ASSERT_NE(said, std::string::npos) << run.err;
  double interval = 0;
  ASSERT_EQ(std::sscanf(run.err.c_str() + said, "orphy: --every min: %lf s", &interval), 1) << run.err;
  EXPECT_GE(interval, 0.13 - 1e-9) << run.err;
  const std::string line = run.err.substr(said, run.err.find('\n', said) - said);
  const std::size_t raised = line.find(" s they call for is raised to one scan plus room for an output action");
  if (raised != std::string::npos) {
    // The scans alone called for less: the interval is exactly the actions' figure.
    EXPECT_DOUBLE_EQ(interval, 0.13) << line;
    const std::size_t figure = line.rfind(' ', raised - 1);
    EXPECT_LT(number(line.substr(figure + 1, raised - figure - 1)), 0.13) << line;
  } else {
    EXPECT_NE(line.find("plus a margin of"), std::string::npos) << line;
  }
  EXPECT_NE(run.err.find("output actions performed: 2 of 2 (their times"), std::string::npos) << run.err;
  const std::string heard = box.transcript();
  EXPECT_EQ(count_of(heard, "XSA 153\r"), 2u) << heard;
  EXPECT_EQ(count_of(heard, "XSBIT 3\r"), 1u) << heard;
  // An action waits for a gap it fits in: a scan slowed by a loaded
  // machine moves it to a later gap, never before its time.
  const std::string rows = read_file(csv);
  for (const auto& [note, due] : {std::pair{"output set to 3 V at ", 0.5}, std::pair{"B3 on at ", 0.8}}) {
    const std::size_t at = rows.find(note);
    ASSERT_NE(at, std::string::npos) << note << "\n" << rows;
    const double when = number(rows.substr(at + std::strlen(note)));
    EXPECT_GE(when, due) << note << "\n" << rows;
    EXPECT_LT(when, 1.5) << note << "\n" << rows;
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, RecordAtTheShortestWithActions,
                         ::testing::Values(ShortestWithActions{"AnsweringAtOnce", {}},
                                           ShortestWithActions{"AtNinetySixHundredBaud", {"--pace", "9600"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orphy::command_tests
