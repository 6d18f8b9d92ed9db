/*
 * Checks whole runs of the program from its arguments to its exit code, the bytes it prints and
 * the bytes it sends to the box. A run opens the port, reads its numbers, carries out the command
 * word and closes the port, and the tests pin that order by counting opens and closes. A run that
 * ends on an error exits with 1 and mostly leaves the port open, except when the failure comes at
 * the last write. Most tests use run_once; those that need a failing console or a look between
 * steps set up the fakes themselves.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "exports/variants.h"
#include "tests/support/fake_line.h"
#include "tests/unit/cli/fake_console.h"
#include "tests/unit/cli/run_fixture.h"

namespace orphy {
namespace {

using testing::expected_convert_report;
using testing::expected_invalid_operation_report;
using testing::expected_overflow_report;
using testing::run_once;
using testing::RunRecord;
using testing::with_location_masked;
using Arguments = std::vector<std::string>;

// The five lines with their ends come to 201 bytes, so as file output they need two writes, 128
// and 73 bytes.
const std::string usage_output =
    "pilote executable pour Orphy GTS\r\n"
    "sur la voie serie com2: de dos-windows\r\n"
    "utiliser la syntaxe :\r\n"
    "./nompilote ead 0   pour mesure sur la voie 0\r\n"
    "./nompilote detail pour avoir des details sur le pilote\r\n";

TEST(RunWithoutArguments, OpensAndClosesThePortThenPrintsTheUsage) {
  reset_process_state();
  testing::FakeLine line;
  testing::FakeConsole console(true);
  // -1 means that nothing has been written so far; the callback then keeps the count of the first
  // write and ignores later ones.
  int closes_seen_at_first_write = -1;
  console.on_write = [&] {
    if (closes_seen_at_first_write < 0) closes_seen_at_first_write = line.close_calls;
  };
  EXPECT_EQ(run_command_line({{}, ',', testing::test_module_name}), 0);
  EXPECT_EQ(console.text(), usage_output);
  EXPECT_EQ(console.writes().size(), 5u) << "a console gets one write per line";
  EXPECT_EQ(closes_seen_at_first_write, 1) << "the usage comes after the port is closed";
  EXPECT_EQ(line.open_calls, 1);
  EXPECT_EQ(line.opened_name, "Com2:");
  // The mode text is passed with its closing NUL, 32 characters and one more. The explicit length
  // is needed because a string built from the bare literal would end before the NUL.
  EXPECT_EQ(line.opened_mode, std::string("baud=9600 parity=n data=8 stop=1\0", 33));
  EXPECT_EQ(line.written(), "");
}

TEST(RunWithoutArguments, AnEmptyArgumentIsNoArgument) {
  const char* argv[] = {"./sondrel_orphy2", "", nullptr};
  // Covers one empty argument, two of them, and one that comes through argv; each must act like a
  // run with no arguments.
  for (const Arguments& arguments :
       {split_command_line("sondrel_orphy2.exe \"\""), split_command_line("sondrel_orphy2.exe \"\"   \"\""),
        arguments_from_argv(2, argv)}) {
    const RunRecord record = run_once({arguments, ',', ""});
    EXPECT_EQ(record.exit_code, 0);
    EXPECT_EQ(record.output, usage_output);
  }
}

TEST(RunCommandWord, IsMatchedWhateverTheCaseOfItsLetters) {
  for (const char* word : {"EA", "Ea", "ea", "eA"}) {
    const RunRecord record = run_once({{word, "1"}, ',', "123\r"});
    EXPECT_EQ(record.exit_code, 0) << word;
    EXPECT_EQ(record.output, "123\r\n") << word;
    // The command on the line is in upper case however the word was typed.
    EXPECT_EQ(record.sent, "XEA 1\r") << word;
  }
}

TEST(RunCommandWord, ThatMatchesNoRowPrintsNothingAndStillUsesThePort) {
  // Spaces are not trimmed and a longer word is not cut to a known one. The split in "\xE9" "A"
  // keeps the A out of the hex escape.
  for (const char* word : {" EA", "EA ", "E A", "EAD0", "XYZ", "\xE9" "A", "ST DEA"}) {
    const RunRecord record = run_once({{word, "1"}, ',', "123\r"});
    EXPECT_EQ(record.exit_code, 0) << word;
    EXPECT_EQ(record.output, "") << word;
    EXPECT_EQ(record.sent, "") << word;
    EXPECT_EQ(record.open_calls, 1) << word;
    // The port is closed here, unlike after an error: an unknown word counts as a normal run.
    EXPECT_EQ(record.close_calls, 1) << word;
  }
}

// The arguments of a run with the bytes it should send and print; the box's reply is the same for
// each row.
struct DefaultCase {
  Arguments arguments;
  std::string sent;
  std::string output;
};

class RunDefaults : public ::testing::TestWithParam<DefaultCase> {};

// Without numbers the channel is 11 and the value 22.
TEST_P(RunDefaults, UseChannel11AndValue22) {
  const RunRecord record = run_once({GetParam().arguments, ',', "5\r"});
  EXPECT_EQ(record.exit_code, 0);
  EXPECT_EQ(record.sent, GetParam().sent);
  EXPECT_EQ(record.output, GetParam().output);
}

// The channel goes out as the character '0' plus its number, so 11 gives code 59, the semicolon.
// Channel 11 is refused with -777 although a reply is on its way. NEA 0 prints a blank line
// because a fresh process has no earlier reply to show, and SA 0 takes 22 from the default value.
INSTANTIATE_TEST_SUITE_P(
    Rows, RunDefaults,
    ::testing::Values(DefaultCase{{"EA"}, "XEA ;\r", "-777\r\n"},
                      DefaultCase{{"EAD"}, "XEA ;\r", "dans ead\r\n-777\r\n"},
                      DefaultCase{{"EAD", "8"}, "XEA 8\r", "dans ead\r\n-777\r\n"},
                      DefaultCase{{"NEA"}, "", "\r\n"},
                      DefaultCase{{"NEA", "0"}, "", "\r\n"},
                      DefaultCase{{"SA", "0"}, "XSA 22\r", "22\r\n"},
                      DefaultCase{{"SB", "0"}, "", "-777\r\n"},
                      DefaultCase{{"RSA"}, "", "-777\r\n"},
                      DefaultCase{{"RSAD"}, "", "-777\r\n"},
                      DefaultCase{{"RSB"}, "", "-777\r\n"}));

// One number as typed, with the separator it is read under; the box answers 128 in each case.
struct ChannelCase {
  char separator;
  std::string number;
  std::string sent;
  std::string output;
};

class RunChannelNumber : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(RunChannelNumber, IsReadWithTheLocalesSeparatorAndRoundedHalfEven) {
  const ChannelCase& c = GetParam();
  const RunRecord record = run_once({{"EAD", c.number}, c.separator, "128\r"});
  EXPECT_EQ(record.exit_code, 0);
  EXPECT_EQ(record.sent, c.sent);
  EXPECT_EQ(record.output, c.output);
}

// Halves go to the even neighbour: 2,5 gives 2 and 3,5 gives 4. The result shows which channel was
// used, since channels 0 to 2 scale by 5 / 255, channel 4 by 0.1 / 255 and channel 7 by 2 / 255.
// Large numbers keep their low 32 bits: 4294967296 is 2 to the 32nd and becomes 0, and one more
// becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RunChannelNumber,
    ::testing::Values(ChannelCase{',', "2,5", "XEA 2\r", "2,50980392156862742\r\n"},
                      ChannelCase{',', "3,5", "XEA 4\r", "0,0501960784313725469\r\n"},
                      ChannelCase{'.', "2.5", "XEA 2\r", "2.50980392156862742\r\n"},
                      ChannelCase{'.', "0", "XEA 0\r", "2.50980392156862742\r\n"},
                      ChannelCase{',', "0", "XEA 0\r", "2,50980392156862742\r\n"},
                      ChannelCase{',', "-0,5", "XEA 0\r", "2,50980392156862742\r\n"},
                      ChannelCase{',', " 1e0 ", "XEA 1\r", "2,50980392156862742\r\n"},
                      ChannelCase{',', "+7", "XEA 7\r", "1,00392156862745097\r\n"},
                      ChannelCase{',', "7E", "XEA 7\r", "1,00392156862745097\r\n"},
                      ChannelCase{',', "4294967296", "XEA 0\r", "2,50980392156862742\r\n"},
                      ChannelCase{',', "4294967297", "XEA 1\r", "2,50980392156862742\r\n"}));

TEST(RunArguments, AfterTheThirdAreIgnored) {
  // The "2" is the third argument: it is still read as a number, though EA makes no use of it. "3"
  // and "4" are not looked at.
  const RunRecord with_extra = run_once({{"EA", "1", "2", "3", "4"}, ',', "123\r"});
  const RunRecord plain = run_once({{"EA", "1"}, ',', "123\r"});
  EXPECT_EQ(with_extra.output, plain.output);
  EXPECT_EQ(with_extra.sent, plain.sent);
  EXPECT_EQ(with_extra.output, "123\r\n");
}

// Errors end the run before anything is sent; the port stays as it is.
struct ErrorCase {
  const char* name;
  Arguments arguments;
  char separator;
  // The expected output after masking, so it carries "########" where the real report has its code
  // location.
  std::string report;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RunEndsOnError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RunEndsOnError, EndsTheRunWithItsReportAndExitCode1) {
  const ErrorCase& c = GetParam();
  const RunRecord record = run_once({c.arguments, c.separator, "123\r"});
  EXPECT_EQ(record.exit_code, 1);
  EXPECT_EQ(with_location_masked(record.output), c.report);
  // A reply stands ready, yet nothing may be sent: the numbers are read and checked before the
  // device is used.
  EXPECT_EQ(record.sent, "");
  EXPECT_EQ(record.open_calls, 1);
  EXPECT_EQ(record.close_calls, 0) << "the system releases the port with the process";
}

// Numbers are read before the word is looked up, so even XYZ reports a bad one, and the second
// argument is read before the third. Three limits follow: beyond a double (1E400) is an overflow
// for any word shown, beyond 64 bits is an invalid operation for a word that uses the number, and
// beyond a single (1E39, the limit being about 3.4E38) is an overflow for STDSAS, found before its
// channel is checked. The 64-bit limit starts at exactly 9223372036854775808.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RunEndsOnError,
    ::testing::Values(
        ErrorCase{"point_under_comma_locale", {"EAD", "2.5"}, ',', expected_convert_report("2.5")},
        ErrorCase{"comma_under_point_locale", {"EAD", "2,5"}, '.', expected_convert_report("2,5")},
        ErrorCase{"word_that_uses_no_number", {"TITRE", "abc"}, ',', expected_convert_report("abc")},
        ErrorCase{"word_that_matches_no_row", {"XYZ", "abc"}, ',', expected_convert_report("abc")},
        ErrorCase{"argument_named_as_typed", {"EA", " 7 x"}, ',', expected_convert_report(" 7 x")},
        ErrorCase{"accented_argument_kept", {"EA", "\xE9t\xE9"}, ',', expected_convert_report("\xE9t\xE9")},
        ErrorCase{"third_argument_not_a_number", {"SAD", "0", "abc"}, ',', expected_convert_report("abc")},
        ErrorCase{"third_argument_of_a_word_that_uses_none", {"EA", "0", "x"}, ',', expected_convert_report("x")},
        ErrorCase{"second_read_before_third", {"SAD", "y", "x"}, ',', expected_convert_report("y")},
        ErrorCase{"channel_beyond_double", {"EA", "1E400"}, ',', expected_overflow_report()},
        ErrorCase{"third_argument_beyond_double", {"SAD", "0", "1E400"}, ',', expected_overflow_report()},
        ErrorCase{"overflow_for_a_word_that_uses_none", {"TITRE", "-1E400"}, ',', expected_overflow_report()},
        ErrorCase{"channel_beyond_64_bits", {"EA", "1E19"}, ',', expected_invalid_operation_report()},
        ErrorCase{"channel_at_2_to_63", {"EAD", "9223372036854775808"}, ',', expected_invalid_operation_report()},
        ErrorCase{"negative_channel_beyond_64_bits", {"EB", "-1E19"}, ',', expected_invalid_operation_report()},
        ErrorCase{"level_beyond_64_bits", {"SA", "0", "1E19"}, ',', expected_invalid_operation_report()},
        ErrorCase{"bit_beyond_64_bits", {"STDSB", "0", "-1E19"}, ',', expected_invalid_operation_report()},
        ErrorCase{"single_value_beyond_single", {"STDSAS", "0", "1E39"}, ',', expected_overflow_report()},
        ErrorCase{"single_value_checked_before_channel", {"STDSAS", "1E19", "1E39"}, ',', expected_overflow_report()},
        ErrorCase{"single_row_channel_beyond_64_bits", {"STDSAS", "1E19", "1"}, ',',
                  expected_invalid_operation_report()},
        ErrorCase{"second_argument_read_before_third", {"SA", "1E400", "abc"}, ',', expected_overflow_report()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunErrorReport, ReportIsWrittenByteForByte) {
  const RunRecord record = run_once({{"EAD", "2.5"}, ',', ""});
  // The heading ends with a lone line feed and the message with "\r\n"; both are part of the
  // expected bytes.
  EXPECT_EQ(with_location_masked(record.output),
            "Exception EConvertError dans le module sondrel_orphy2 \xE0 ########.\n"
            "'2.5' n'est pas une valeur en virgule flottante correcte.\r\n");
  // Masking changes the text just when it has found the digits, so a difference proves that they
  // were there.
  EXPECT_NE(record.output, with_location_masked(record.output)) << "eight upper-case hex digits";
}

// A box that answers a number beyond a double.
TEST(RunErrorReport, ReplyBeyondADoubleIsAnOverflow) {
  // A 1 and 400 zeros make 1E400, while the largest double is about 1.8E308.
  const std::string huge_reply = std::string("1").append(400, '0') + "\r";
  for (const char* word : {"EAD", "STDEAD", "STDEADS", "EB"}) {
    const RunRecord record = run_once({{word, "0"}, ',', huge_reply});
    EXPECT_EQ(record.exit_code, 1) << word;
    EXPECT_EQ(with_location_masked(record.output), expected_overflow_report()) << word;
    // The error ends the run after the exchange but before the port would be closed.
    EXPECT_EQ(record.close_calls, 0) << word;
  }
}

// Holds the line and leaves the console to each test, which chooses between a character device and
// a file.
class RunOutputRules : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the reset has to leave the fake line in place.
  RunOutputRules() { reset_process_state(); }
  int run(Arguments arguments) { return run_command_line({std::move(arguments), ',', testing::test_module_name}); }
  testing::FakeLine line;
};

TEST_F(RunOutputRules, AFileGetsTheOutputIn128ByteBlocks) {
  testing::FakeConsole file(false);
  EXPECT_EQ(run({}), 0);
  ASSERT_EQ(file.writes().size(), 2u);
  // The fourth line fills the block: 97 bytes are held before it and its 47 bring the total to
  // 144.
  EXPECT_EQ(file.writes()[0].size(), 128u);
  EXPECT_EQ(file.text(), usage_output);
}

TEST_F(RunOutputRules, AFailedLineOnAConsoleEndsTheRun) {
  testing::FakeConsole console(true);
  // Writes are counted from 0, so the first line gets through and the second fails.
  console.fail_from_write(1);
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(console.attempts(), 2u) << "nothing is tried after the failure";
  EXPECT_EQ(console.text(), "pilote executable pour Orphy GTS\r\n");
}

TEST_F(RunOutputRules, AFailedFullBlockEndsTheRun) {
  testing::FakeConsole file(false);
  file.fail_from_write(0);
  // The failure shows in the middle of the usage text, when the first block is full, and not just
  // at the end.
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(file.attempts(), 1u);
}

TEST_F(RunOutputRules, AFailedDeviceLineEndsTheRunBeforeTheResult) {
  testing::FakeConsole console(true);
  console.fail_from_write(0);
  // Channel 8 is refused, which prints "dans ead" before the result. That first line fails on a
  // console at once, so neither the result nor the closing of the port is reached.
  EXPECT_EQ(run({"EAD", "8"}), 1);
  EXPECT_EQ(console.attempts(), 1u) << "the -777 line is never written";
  EXPECT_EQ(line.close_calls, 0);
}

TEST_F(RunOutputRules, DeviceLineAndResultShareTheOutput) {
  testing::FakeConsole file(false);
  EXPECT_EQ(run({"EAD", "8"}), 0);
  // The line from the device code and the result go through the same buffer; with separate ones
  // there would be two writes and their order could change.
  EXPECT_EQ(file.writes(), std::vector<std::string>{"dans ead\r\n-777\r\n"});
}

// The result line is held until the end of the run; when that last write
// fails the line is lost, and the run must not end as a success.
TEST_F(RunOutputRules, FailureOfTheLastWriteEndsTheRunWithExitCode1) {
  testing::FakeConsole file(false);
  file.fail_from_write(0);
  line.arrive("123\r", testing::reply_delay_seconds);
  EXPECT_EQ(run({"EA", "1"}), 1);
  EXPECT_EQ(file.attempts(), 1u);
  // The port is already closed when the held output is written, so this error, unlike the others,
  // comes after the close.
  EXPECT_EQ(line.close_calls, 1);
}

TEST_F(RunOutputRules, AReportGoesToAConsoleAtItsLineEnd) {
  testing::FakeConsole console(true);
  EXPECT_EQ(run({"EA", "1E400"}), 1);
  // The report has two lines but makes one write, because its heading ends in a lone line feed,
  // which is no line end for a console.
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_EQ(with_location_masked(console.writes()[0]), expected_overflow_report());
}

}  // namespace
}  // namespace orphy
