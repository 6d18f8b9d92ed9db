// The command line of `orphy`: what it refuses and how, help and version,
// and the one-shot commands read and set against orphy-box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // "PORT" stands for the box's link
  int exit_code;
  const char* message;
};

class OrphyRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(OrphyRefuses, WithAClearMessageAndNothingSent) {
  const Refusal& c = GetParam();
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  std::vector<std::string> args = c.args;
  for (std::string& arg : args)
    if (arg == "PORT") arg = box.link();
  const Ended run = run_orphy(args);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.describe();
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(box.transcript(), "") << "something was sent";
}

const std::vector<std::string> record{"record", "--port", "PORT"};
std::vector<std::string> recording(std::vector<std::string> more) {
  std::vector<std::string> args = record;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrphyRefuses,
    ::testing::Values(
        Refusal{"UnknownChannel", recording({"--channels", "A0,A9", "--every", "1", "--samples", "3"}), 2,
                "orphy: unknown channel 'A9': the inputs are A0 .. A7 (analog) and B0 .. B5 (binary)"},
        Refusal{"ZeroInterval", recording({"--channels", "A0", "--every", "0", "--samples", "3"}), 2,
                "--every wants an interval above 0"},
        Refusal{"NegativeInterval", recording({"--channels", "A0", "--every=-1", "--samples", "3"}), 2,
                "--every wants an interval above 0, such as 0.5, 500ms, 2m or min; not '-1'"},
        Refusal{"IntervalShorterThanAScan", recording({"--channels", "A0,B2", "--every", "0.2", "--samples", "3"}), 2,
                "an interval of 0.2 s is shorter than one scan of A0, B2: the shortest possible is 0.223 s"},
        Refusal{"BothSamplesAndDuration", recording({"--channels", "A0", "--every", "1", "--samples", "3", "--for", "1m"}),
                2, "--samples excludes --for"},
        Refusal{"NeitherSamplesNorDuration", recording({"--channels", "A0", "--every", "1"}), 2,
                "give one of --samples N, --for DURATION (such as 10m) or --continuous"},
        Refusal{"ContinuousAndSamples",
                recording({"--channels", "A0", "--every", "1", "--samples", "3", "--continuous"}), 2,
                "--samples excludes --continuous"},
        Refusal{"ZeroDuration", recording({"--channels", "A0", "--every", "1", "--for", "0s"}), 2,
                "--for wants a duration above 0"},
        Refusal{"UnknownFormat", recording({"--channels", "A0", "--every", "1", "--samples", "3", "--format", "xlsx"}),
                2, "--format: xlsx not in {csv,tsv,csv-semicolon}"},
        Refusal{"UnwritableOutput",
                recording({"--channels", "A0", "--every", "1", "--samples", "3", "-o", "/etc/hostname/run.csv"}), 3,
                "orphy: cannot write /etc/hostname/run.csv: Not a directory"},
        Refusal{"UnwritablePlot", recording({"--channels", "A0", "--every", "1", "--samples", "3", "-o", "/dev/null",
                                             "--plot", "/etc/hostname/run.svg"}),
                3, "orphy: cannot write /etc/hostname/run.svg: Not a directory"},
        Refusal{"NoPort", {"read", "A0"}, 1, "orphy: no port: give --port PATH"},
        Refusal{"MissingPort", {"read", "--port", "/dev/orphy-no-such-port", "A0"}, 1,
                "orphy: cannot open /dev/orphy-no-such-port"},
        Refusal{"NoSubcommand", {}, 2, "A subcommand is required"},
        Refusal{"UnknownSubcommand", {"draw"}, 2, "A subcommand is required"},
        Refusal{"ReadUnknownChannel", {"read", "--port", "PORT", "C1"}, 2, "unknown channel 'C1'"},
        Refusal{"SetOutputTooHigh", {"set", "--port", "PORT", "output", "5.5"}, 2,
                "the output takes 0 to 5 volts, such as 2.5; not '5.5'"},
        Refusal{"SetLevelTooHigh", {"set", "--port", "PORT", "output", "--level", "256"}, 2,
                "the output level goes from 0 to 255, not 256"},
        Refusal{"SetAnInput", {"set", "--port", "PORT", "A3", "on"}, 2, "the settable outputs are 'output' and B0 .. B5"},
        Refusal{"SetBitWithoutOnOff", {"set", "--port", "PORT", "B3", "1"}, 2, "set B3 wants on or off"},
        Refusal{"PlotOfAFileThatIsNoRecording", {"plot", "/etc/hostname", "-o", "/dev/null"}, 2,
                "orphy: /etc/hostname, line 1: not a recording of orphy record"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrphyHelp, EachSubcommandHasItsHelpWithExamplesAndTheVersionIsTheLibrarys) {
  for (const char* subcommand : {"ports", "read", "set", "record", "plot"}) {
    const Ended run = run_orphy({subcommand, "--help"});
    EXPECT_EQ(run.exit_code, 0) << subcommand;
    EXPECT_NE(run.out.find("Example"), std::string::npos) << subcommand << ":\n" << run.out;
  }
  const Ended help = run_orphy({"--help"});
  EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
  const Ended version = run_orphy({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "orphy " ORPHY_RELEASE "\n");
}

TEST(OrphyRead, GivesOneLinePerChannelOrACsvRow) {
  RunningBox box({"--analog", "0=128", "--analog", "3=51", "--binary", "2=1"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended lines = run_orphy({"read", "--port", box.link(), "A0", "a3", "B2"});
  ASSERT_EQ(lines.exit_code, 0) << lines.describe();
  EXPECT_EQ(lines.out, "A0 2.510 V\nA3 1.000 V\nB2 1\n");
  const Ended raw = run_orphy({"read", "--port", box.link(), "--raw", "A0"});
  EXPECT_EQ(raw.out, "A0 128\n");
  const Ended csv = run_orphy({"read", "--port", box.link(), "--csv", "A0", "B2"});
  const std::vector<std::string> rows = lines_of(csv.out);
  ASSERT_EQ(rows.size(), 2u) << csv.out;
  EXPECT_EQ(rows[0], "time,A0 (V),B2");
  EXPECT_EQ(cells_of(rows[1]).at(1), "2.5098039215686274");
  EXPECT_EQ(cells_of(rows[1]).at(2), "1");
}

TEST(OrphyRead, AnUnansweredReadingIsAMessageNotANumber) {
  RunningBox box({"--misbehave", "silent"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended run = run_orphy({"read", "--port", box.link(), "A0"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("orphy: A0: "), std::string::npos) << run.err;
}

TEST(OrphySet, SetsTheOutputByVoltsOrLevelAndTheBinaryOutputs) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended volts = run_orphy({"set", "--port", box.link(), "output", "2.5"});
  ASSERT_EQ(volts.exit_code, 0) << volts.describe();
  EXPECT_EQ(volts.out, "output level 128 (2.510 V)\n");
  EXPECT_NE(box.state().find("level=128"), std::string::npos) << box.state();
  const Ended level = run_orphy({"set", "--port", box.link(), "output", "--level", "64"});
  ASSERT_EQ(level.exit_code, 0) << level.describe();
  EXPECT_NE(box.state().find("level=64"), std::string::npos) << box.state();
  const Ended on = run_orphy({"set", "--port", box.link(), "B3", "on"});
  ASSERT_EQ(on.exit_code, 0) << on.describe();
  EXPECT_EQ(on.out, "B3 on\n");
  EXPECT_NE(box.state().find("bits=000100"), std::string::npos) << box.state();
  const Ended off = run_orphy({"set", "--port", box.link(), "b3", "off"});
  ASSERT_EQ(off.exit_code, 0) << off.describe();
  EXPECT_NE(box.state().find("bits=000000"), std::string::npos) << box.state();
}

TEST(OrphyPort, ComesFromTheEnvironmentWhenNotGiven) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  OrphyProcess process(Launch{{"read", "A0"}, {"ORPHY_PORT=" + box.link()}, false, {}});
  const Ended run = process.wait(10);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_EQ(run.out, "A0 2.510 V\n");
}

}  // namespace
}  // namespace orphy::command_tests
