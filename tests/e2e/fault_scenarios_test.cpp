// Faults staged against the real programs: hostile replies, a box that
// floods, garbles or vanishes, a port that is missing or held elsewhere,
// standard output that cannot be written, and hostile arguments. Every run
// ends within the harness's limits, without a signal, with the in-band value,
// the error report or the exit code that the rules name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/driver_case.h"
#include "tests/e2e/simulated_box.h"
#include "tests/e2e/staged_faults.h"

namespace orphy::e2e {
namespace {

// EAD on channel 0 scales a reading r to r x 5 / 255.
const std::string ead0_of_silence = "-13{d}7254901960784306\r\n";  // -700
const std::string ead0_of_12 = "0{d}23529411764705882\r\n";
const std::string ead0_of_128 = "2{d}50980392156862742\r\n";
const std::string ead0_of_two_characters_no_cr = "-13{d}764705882352942\r\n";  // -702

const std::vector<DriverCase> hostile_replies = {
    // NUL and 0xFF bytes are no number characters: EAD drops them, EA stops
    // at the first byte that is no digit.
    {.name = "nul_and_ff_around_digits_EAD", .args = {"EAD", "0"}, .box = {"--reply", "\\xFF1\\x002\\xFF\\r"},
     .out = ead0_of_12, .line = "XEA 0\r"},
    {.name = "nul_and_ff_around_digits_EA", .args = {"EA", "0"}, .box = {"--reply", "\\xFF1\\x002\\xFF\\r"},
     .out = "0\r\n", .line = "XEA 0\r"},
    {.name = "reply_starting_with_nul_EA", .args = {"EA", "0"}, .box = {"--reply", "\\x00128\\r"}, .out = "0\r\n",
     .line = "XEA 0\r"},
    {.name = "only_nul_and_ff_EB", .args = {"EB", "2"}, .box = {"--reply", "\\x00\\xFF\\x00\\xFF\\r"},
     .out = "-771\r\n", .line = "XEBIT 2\r"},
    // A reply longer than one read takes (255 bytes) is collected whole.
    {.name = "reply_of_304_characters_EAD", .args = {"EAD", "0"}, .box = {"--analog", "0=" + std::string(300, '0') + "128"},
     .out = ead0_of_128, .line = "XEA 0\r"},
    // 44 pieces, 10 ms apart, collected up to the CR.
    {.name = "reply_in_44_pieces_EAD", .args = {"EAD", "0"},
     .box = {"--analog", "0=" + std::string(40, '0') + "128", "--misbehave", "pieces", "--piece-delay", "10"},
     .out = ead0_of_128, .line = "XEA 0\r"},
    // The CR comes 1.2 s after the first piece: two characters and no CR.
    {.name = "pieces_past_the_second_EB", .args = {"EB", "2"},
     .box = {"--binary", "2=12", "--misbehave", "pieces", "--piece-delay", "600"}, .out = "-702\r\n",
     .line = "XEBIT 2\r"},
    // No 64-bit integer holds 1E19: EB gives the bad-number value.
    {.name = "reply_beyond_64_bits_EB", .args = {"EB", "2"}, .box = {"--binary", "2=10000000000000000000"},
     .out = "-771\r\n", .line = "XEBIT 2\r"},
};

INSTANTIATE_TEST_SUITE_P(HostileReplies, DriverCaseTest, ::testing::ValuesIn(on_every_platform(hostile_replies)),
                         case_name);

const std::vector<std::string> channel_1_reads_77 = {"--analog", "1=77"};

const std::vector<DriverCase> hostile_arguments = {
    {.name = "channel_of_4096_characters", .args = {"EA", std::string(4095, '0') + "1"}, .box = channel_1_reads_77,
     .out = "77\r\n", .line = "XEA 1\r"},
    {.name = "channel_of_10000_characters", .args = {"EA", std::string(9999, '0') + "1"}, .box = channel_1_reads_77,
     .out = "77\r\n", .line = "XEA 1\r"},
    // More significant digits than the extended range holds as one integer.
    {.name = "channel_with_5000_fraction_digits", .args = {"EA", "1{d}" + std::string(5000, '0')},
     .box = channel_1_reads_77, .out = "77\r\n", .line = "XEA 1\r"},
    // Ten to the power of more than 4932 fraction digits leaves it too.
    {.name = "volts_with_5001_fraction_digits",
     .args = {"SAD", "0", "0{d}" + std::string(200, '0') + "5" + std::string(4800, '0')}, .box = channel_1_reads_77,
     .out = "4{d}99999999999999991E-201\r\n", .line = "XSA 0\rXSA 0\r", .state = {"level=0"}},
    {.name = "no_number_of_4096_characters", .args = {"EA", std::string(4096, 'x')}, .box = channel_1_reads_77,
     .line = "", .report_kind = "EConvertError", .report_message = convert_error(std::string(4096, 'x'))},
    {.name = "word_of_5000_characters", .args = {std::string(5000, 'E'), "1"}, .box = channel_1_reads_77, .out = "",
     .line = ""},
    {.name = "accented_word_matches_no_row", .args = {"\xC9" "A", "1"}, .box = channel_1_reads_77, .out = "",
     .line = ""},
    {.name = "word_ending_in_ff_matches_no_row", .args = {"EA\xFF", "1"}, .box = channel_1_reads_77, .out = "",
     .line = ""},
};

INSTANTIATE_TEST_SUITE_P(HostileArguments, DriverCaseTest,
                         ::testing::ValuesIn(on_every_platform(hostile_arguments)), case_name);

// The scenarios below need more than one run, an outcome that is one of a
// few, or a staging of their own; they run in the point locale.
class FaultScenario : public ::testing::TestWithParam<Platform> {
 protected:
  void SetUp() override {
    if (std::string why = unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
  }

  std::string link() const { return port_link(GetParam(), 2); }

  // A run that must end by itself with `exit_code`.
  ChildResult run(const std::vector<std::string>& args, int exit_code = 0) {
    ChildResult result = run_driver(GetParam(), 2, Separator::point, args);
    EXPECT_TRUE(result.exited()) << result.describe() << "; standard error: " << result.err;
    EXPECT_EQ(result.exit_code, exit_code) << "standard error: " << result.err;
    return result;
  }

  ChildResult run_broken(BrokenOutput how, const std::vector<std::string>& args, int exit_code) {
    ChildResult result = run_with_broken_output(GetParam(), 2, how, args);
    EXPECT_TRUE(result.exited()) << result.describe() << "; standard error: " << result.err;
    EXPECT_EQ(result.exit_code, exit_code) << "standard error: " << result.err;
    return result;
  }

  // No box and no link where the program looks for its port. Only a link is
  // ever removed: anything else there is left for the test to trip over.
  void remove_port_link() {
    std::error_code ignored;
    if (std::filesystem::is_symlink(link(), ignored)) std::filesystem::remove(link(), ignored);
  }

  // With no port, writes go nowhere and nothing is ever read.
  void expect_runs_without_port(const std::string& why);
};

// The one line of a run, without its CR LF; fails when there is more.
std::string only_line(const ChildResult& run) {
  const std::vector<std::string> lines = lines_of(run.out);
  EXPECT_EQ(lines.size(), 1u) << visible(run.out);
  EXPECT_TRUE(run.out.ends_with("\r\n")) << visible(run.out);
  return lines.empty() ? std::string() : lines.front();
}

// The characters collected without a CR, from the value an unterminated
// reply gives: EB prints -700 - L, EAD on channel 0 (-700 - L) x 5 / 255.
long characters_of_eb(const std::string& line) {
  char* end = nullptr;
  const long value = std::strtol(line.c_str(), &end, 10);
  EXPECT_TRUE(!line.empty() && *end == '\0') << "not an integer: " << visible(line);
  return -700 - value;
}

long characters_of_ead0(const std::string& line) {
  char* end = nullptr;
  const double volts = std::strtod(line.c_str(), &end);
  EXPECT_TRUE(!line.empty() && *end == '\0') << "not a number: " << visible(line);
  const double reading = volts * 255 / 5;
  EXPECT_NEAR(reading, std::round(reading), 1e-9) << "not a whole reading: " << visible(line);
  return -700 - std::lround(reading);
}

TEST_P(FaultScenario, FloodWithoutCarriageReturnEndsWithTheCollectedCount) {
  // At line speed the flood outlasts the second the reply is given.
  {
    SimulatedBox box(link(), {"--misbehave", "flood", "--flood-seconds", "3"});
    ASSERT_TRUE(box.ready()) << box.problem();
    EXPECT_GE(characters_of_eb(only_line(run({"EB", "2"}))), 1);
    EXPECT_EQ(visible(box.received()), visible("XEBIT 2\r"));
  }
  {
    SimulatedBox box(link(), {"--misbehave", "flood", "--flood-seconds", "3"});
    ASSERT_TRUE(box.ready()) << box.problem();
    EXPECT_GE(characters_of_ead0(only_line(run({"EAD", "0"}))), 1);
  }
  // Twenty times faster than any line: far more bytes, the same outcome.
  SimulatedBox fast(link(), {"--misbehave", "flood", "--flood-seconds", "3", "--pace", "200000"});
  ASSERT_TRUE(fast.ready()) << fast.problem();
  EXPECT_GE(characters_of_eb(only_line(run({"EB", "2"}))), 1);
}

TEST_P(FaultScenario, NextRunDrainsAFloodThatIsStillGoing) {
  SimulatedBox box(link(), {"--misbehave", "flood", "--flood-seconds", "8"});
  ASSERT_TRUE(box.ready()) << box.problem();
  EXPECT_GE(characters_of_eb(only_line(run({"EB", "2"}))), 1);
  // The first run's flood goes on: the second run drains it, sends and
  // collects more of it.
  EXPECT_GE(characters_of_eb(only_line(run({"EB", "3"}))), 0);
  EXPECT_EQ(visible(box.received()), visible("XEBIT 2\rXEBIT 3\r"));
}

TEST_P(FaultScenario, GarbageRepliesGiveOneIntegerLine) {
  SimulatedBox box(link(), {"--misbehave", "garbage"});
  ASSERT_TRUE(box.ready()) << box.problem();
  for (const char* channel : {"0", "1", "2"}) {
    const std::string line = only_line(run({"EB", channel}));
    char* end = nullptr;
    std::strtol(line.c_str(), &end, 10);
    EXPECT_TRUE(!line.empty() && *end == '\0') << visible(line);
  }
  EXPECT_EQ(visible(box.received()), visible("XEBIT 0\rXEBIT 1\rXEBIT 2\r"));
}

TEST_P(FaultScenario, BoxVanishingInTheMiddleOfAReply) {
  // The box sends the first half of "128" CR, then closes its side. Whether
  // the half reaches the program before the close is the box's race; the
  // value is -700 minus what did.
  {
    SimulatedBox box(link(), {"--analog", "0=128", "--misbehave", "vanish"});
    ASSERT_TRUE(box.ready()) << box.problem();
    const long collected = characters_of_ead0(only_line(run({"EAD", "0"})));
    EXPECT_TRUE(collected == 0 || collected == 2) << collected;
  }
  {
    SimulatedBox box(link(), {"--binary", "2=1", "--misbehave", "vanish"});
    ASSERT_TRUE(box.ready()) << box.problem();
    const long collected = characters_of_eb(only_line(run({"EB", "2"})));
    EXPECT_TRUE(collected == 0 || collected == 1) << collected;
    // The box is gone with its link: the next run has no port.
    EXPECT_EQ(visible(run({"EB", "2"}).out), visible("-700\r\n"));
  }
}

TEST_P(FaultScenario, PortPathMissing) {
  remove_port_link();
  expect_runs_without_port("no port");
}

TEST_P(FaultScenario, PortLinkLeadingNowhere) {
  remove_port_link();
  ASSERT_EQ(symlink("/nonexistent/orphy-e2e-port", link().c_str()), 0) << link();
  expect_runs_without_port("dangling link");
  remove_port_link();
}

TEST_P(FaultScenario, PortHeldByAnotherProcess) {
  if (GetParam() == Platform::wine) {
    GTEST_SKIP() << "Wine, run as root, opens a device that a native process holds (root passes TIOCEXCL "
                    "and Wine takes no flock), and a Windows program holds its port too briefly to stage";
  }
  SimulatedBox box(link(), {"--analog", "0=128", "--binary", "2=1"});
  ASSERT_TRUE(box.ready()) << box.problem();
  {
    PortHolder holder(link());
    ASSERT_TRUE(holder.holding()) << holder.problem();
    expect_runs_without_port("port held");
    EXPECT_EQ(visible(box.received()), "") << "a program that did not get the port sent something";
  }
  // Released, the port works again.
  EXPECT_EQ(visible(run({"EAD", "0"}).out), visible(localize(ead0_of_128, Separator::point)));
}

void FaultScenario::expect_runs_without_port(const std::string& why) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"EA", "0"}, "0\r\n"},
      {{"EAD", "0"}, localize(ead0_of_silence, Separator::point)},
      {{"EB", "2"}, "-700\r\n"},
      {{"SA", "0", "7"}, "7\r\n"},
      {{"SB", "3", "1"}, "1\r\n"},
      {{"NEAD", "3"}, "Voie 3 (V)\r\n"},
      {{}, usage_text(2)},
  };
  for (const Row& row : rows) {
    const ChildResult result = run_driver(GetParam(), 2, Separator::point, row.args);
    EXPECT_TRUE(result.exited() && result.exit_code == 0) << why << ": " << result.describe() << "; " << result.err;
    EXPECT_EQ(visible(result.out), visible(row.out)) << why << ", arguments: " << ::testing::PrintToString(row.args);
  }
}

// There the program writes to the VM's pipe to its runner, which copies to
// the test's standard output: a broken one reaches the runner, not the program.
const std::string broken_output_in_vm =
    "the program's standard output is a pipe in the VM, not the one this case breaks";

TEST_P(FaultScenario, StandardOutputClosed) {
  if (std::string why = not_in_ia32_vm(GetParam(), broken_output_in_vm); !why.empty()) GTEST_SKIP() << why;
  SimulatedBox box(link(), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();
  // The usage text fills the 128-byte block while the run goes on.
  run_broken(BrokenOutput::closed, {}, 1);
  // The report is written before the port would be closed: none of it may
  // reach the box.
  run_broken(BrokenOutput::closed, {"EA", std::string(150, 'x')}, 1);
  EXPECT_EQ(visible(box.received()), "");
  // A short line goes out in the last write of the run: its failure loses
  // the line, so the run ends with exit code 1; the line still goes nowhere
  // but to standard output.
  run_broken(BrokenOutput::closed, {"EA", "0"}, 1);
  EXPECT_EQ(visible(box.received()), visible("XEA 0\r"));
}

TEST_P(FaultScenario, ReaderGoneBeforeTheFirstWrite) {
  if (std::string why = not_in_ia32_vm(GetParam(), broken_output_in_vm); !why.empty()) GTEST_SKIP() << why;
  SimulatedBox box(link(), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();
  run_broken(BrokenOutput::reader_gone, {}, 1);
  run_broken(BrokenOutput::reader_gone, {"EA", std::string(150, 'x')}, 1);
  EXPECT_EQ(visible(box.received()), "");
}

TEST_P(FaultScenario, TerminalHungUp) {
  if (std::string why = not_in_ia32_vm(GetParam(), broken_output_in_vm); !why.empty()) GTEST_SKIP() << why;
  SimulatedBox box(link(), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();
  // On a terminal each line goes out at its end: the first one fails.
  run_broken(BrokenOutput::hung_up_terminal, {"EA", "0"}, 1);
  EXPECT_EQ(visible(box.received()), visible("XEA 0\r"));
}

TEST_P(FaultScenario, ArgumentThatIsNoUtf8IsReportedAsTyped) {
  SimulatedBox box(link(), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();
  const std::string typed = "\xFF\xFE" "1\xE9";
  const ChildResult result = run({"EA", typed}, 1);
  const std::string heading = "Exception EConvertError dans le module " + module_name(GetParam(), 2) + " \xE0 XXXXXXXX.\n";
  const std::string report = mask_code_location(result.out);
  ASSERT_TRUE(report.starts_with(heading)) << visible(result.out);
  const std::string message = report.substr(heading.size());
  if (GetParam() == Platform::native) {
    EXPECT_EQ(visible(message), visible(convert_error(typed) + ".\r\n"));
  } else {
    // Wine hands the program the bytes converted from the Unix locale.
    EXPECT_TRUE(message.starts_with("'") && message.ends_with("' n'est pas une valeur en virgule flottante correcte.\r\n"))
        << visible(message);
  }
  EXPECT_EQ(visible(box.received()), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultScenario, ::testing::Values(Platform::native, Platform::wine),
                         [](const ::testing::TestParamInfo<Platform>& info) { return name_of(info.param); });

}  // namespace
}  // namespace orphy::e2e
