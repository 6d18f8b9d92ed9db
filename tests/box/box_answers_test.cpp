// The box on its pseudo-terminal, seen from the driver's side of the line:
// answers, set commands, transcript, pacing, signals.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/box/box_process.h"
#include "tests/box/driver_port.h"

namespace orphy::box_tests {
namespace {

using namespace std::string_literals;
using Steady = std::chrono::steady_clock;

// Reads `path` until it equals `expected` or 5 s pass; what it held last.
std::string await_file(const std::string& path, const std::string& expected) {
  const auto limit = Steady::now() + std::chrono::seconds(5);
  std::string text;
  // The read comes before the clock check, so the file is read at least once. On a timeout the
  // caller's EXPECT_EQ compares, and prints, the text from the final read.
  while ((text = read_file(path)) != expected && Steady::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return text;
}

// One exchange with a box: the options it starts with, the bytes sent, and the exact bytes
// expected back, CRs included.
struct AnswerCase {
  const char* name;
  std::vector<std::string> options;
  std::string command;
  std::string answer;
};

// GoogleTest prints a parameter through this operator; without it a failing case would show as raw
// object bytes.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) { return out << c.name; }

class BoxAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BoxAnswers, AnswersTheReadCommandAsConfigured) {
  const AnswerCase c = GetParam();
  RunningBox box(c.options);
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());

  port.send(c.command);

  // The number of CRs in the expected answer is passed to reply. One would not do for every case:
  // the escaped reply has a CR after its first character and another at its end.
  EXPECT_EQ(port.reply(static_cast<int>(std::count(c.answer.begin(), c.answer.end(), '\r'))), c.answer);
}

// GoogleTest builds the test names from the last argument, so each name must be unique and hold
// just letters, digits and underscores. In the --reply cases the doubled backslash sends the box a
// backslash and a letter, which it must turn into the byte itself. Given together, --reply wins
// over --analog: channel 3 answers 77, not 1.
INSTANTIATE_TEST_SUITE_P(
    Configured, BoxAnswers,
    ::testing::Values(
        AnswerCase{"analog", {"--analog", "3=128"}, "XEA 3\r", "128\r"},
        AnswerCase{"analog_text_as_given", {"--analog", "7=  12.5x"}, "XEA 7\r", "  12.5x\r"},
        AnswerCase{"analog_any_channel_character", {"--analog", "/=9"}, "XEA /\r", "9\r"},
        AnswerCase{"binary", {"--binary", "2=1"}, "XEBIT 2\r", "1\r"},
        AnswerCase{"binary_default", {}, "XEBIT 4\r", "0\r"},
        AnswerCase{"reply_exactly_with_escapes", {"--reply", "1\\r2\\0\\xFF\\r"}, "XEBIT 0\r", "1\r2\0\xFF\r"s},
        AnswerCase{"reply_for_analog_too", {"--reply", "77\\r", "--analog", "3=1"}, "XEA 3\r", "77\r"},
        AnswerCase{"after_crlf_from_a_terminal", {"--analog", "1=5"}, "XEA 1\r\n", "5\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxAnswersLive, DefaultAnalogValuesAreNumbersFrom0To255) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  for (char channel = '0'; channel <= '7'; ++channel) {
    // The s suffix makes this string concatenation; on a plain literal, adding a char would move
    // the pointer.
    port.send("XEA "s + channel + '\r');
    const std::string reply = port.reply();
    ASSERT_FALSE(reply.empty()) << channel;
    ASSERT_EQ(reply.back(), '\r') << channel;
    const std::string digits = reply.substr(0, reply.size() - 1);
    ASSERT_FALSE(digits.empty());
    // Checked before std::stoi, which throws on text without a number and would quietly accept a
    // sign, leading spaces or trailing characters.
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    const int value = std::stoi(digits);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 255);
  }
}

TEST(BoxSetCommands, ReachTheStateFileAndTheBinaryInputs) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  EXPECT_EQ(box.state(), "");  // nothing set yet

  // Bits 3, 0 and 5 are set and 3 is cleared again, which leaves 0 and 5. The state file writes
  // bit 0 leftmost, hence 100001. XSBIT 9 leaves no trace among the six bits.
  port.send("XSA 128\rXSA 128\rXSBIT 3\rXSBIT 0\rXSBIT 5\rXRBIT 3\rXSBIT 9\r");

  // Waiting for the file first shows that the whole batch was handled. The reads after it then
  // find bit 0 set and bit 3 cleared.
  EXPECT_EQ(await_file(box.folder() + "/state", "level=128\nbits=100001\n"), "level=128\nbits=100001\n");
  port.send("XEBIT 0\r");
  EXPECT_EQ(port.reply(), "1\r");
  port.send("XEBIT 3\r");
  EXPECT_EQ(port.reply(), "0\r");
}

TEST(BoxSetCommands, TheLevelIsTheTextTheCommandCarried) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  // A level cut to ten characters arrives without its CR and runs into the
  // next command: the box keeps what the line carried.
  port.send("XSA 123456XSA -5\r");
  // No bit command was sent, yet the bits line is there with six zeros: a level alone is enough to
  // write both lines.
  EXPECT_EQ(await_file(box.folder() + "/state", "level=123456XSA -5\nbits=000000\n"),
            "level=123456XSA -5\nbits=000000\n");
}

TEST(BoxTranscript, HoldsEveryByteReceivedInOrder) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  std::string every_value;
  // The 256 values include NUL, CR and the bytes a terminal normally acts on, such as 0x03 for
  // interrupt and 0x11 and 0x13 for flow control. The line has to be raw for them to come through
  // unchanged.
  for (int i = 0; i < 256; ++i) every_value += static_cast<char>(i);
  const std::string sent = "XEA 3\r" + every_value + "XSA 7\r" + every_value;
  {
    // The port closes right after sending, so the box must still record what was in flight when
    // the program left.
    DriverPort port(box.link());
    port.send(sent);
  }
  EXPECT_EQ(await_file(box.folder() + "/transcript", sent), sent);
}

TEST(BoxLine, SurvivesOneProgramAfterAnother) {
  RunningBox box({"--analog", "2=42"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  for (int run = 0; run < 3; ++run) {
    // Each turn opens the same link anew and closes it at the end of the loop body. The box must
    // not take one program's close for the end of its own work.
    DriverPort port(box.link());
    port.send("XEA 2\r");
    EXPECT_EQ(port.reply(), "42\r") << "run " << run;
  }
}

TEST(BoxLine, PacingAt9600SpreadsTenBytesOverAboutTenMilliseconds) {
  RunningBox box({"--pace", "9600", "--reply", "123456789\\r"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());

  // The clock starts before the command is sent, so the span measured can only be longer than the
  // answer's own. Just a lower bound is checked, because the upper one depends on how busy the
  // machine is.
  const auto sent_at = Steady::now();
  port.send("XEA 0\r");
  const std::string reply = port.reply();
  const auto complete_at = Steady::now();

  ASSERT_EQ(reply, "123456789\r");
  // The last byte leaves nine byte times (1.0417 ms each) after the first.
  EXPECT_GE(complete_at - sent_at, std::chrono::microseconds(9375));
}

TEST(BoxLog, PrintsEachCommandOnALineOfItsOwn) {
  RunningBox box({}, /*quiet=*/false);
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  DriverPort port(box.link());
  port.send("XSA 12\rXEBIT 1\r");
  // The text of the answer does not matter here; XEBIT is sent so that there is a reply to wait
  // for.
  port.reply();

  std::string printed;
  const auto limit = Steady::now() + std::chrono::seconds(5);
  // Each turn replaces printed, and both commands are later looked up in that one text. The test
  // therefore relies on output returning everything printed so far, not just the newest part.
  while ((printed = box.output(0.05)).find("XEBIT 1") == std::string::npos && Steady::now() < limit) {
  }
  const auto level_at = printed.find("XSA 12");
  const auto bit_at = printed.find("XEBIT 1");
  ASSERT_NE(level_at, std::string::npos) << printed;
  ASSERT_NE(bit_at, std::string::npos) << printed;
  EXPECT_NE(printed.find('\n', level_at), std::string::npos);
  EXPECT_LT(printed.find('\n', level_at), bit_at);
}

TEST(BoxSignals, Usr1PrintsTheState) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  {
    DriverPort port(box.link());
    port.send("XSA 200\rXSBIT 1\r");
  }
  // A signal is not ordered with the bytes on the line. Without this wait SIGUSR1 could arrive
  // before the two commands were handled, and the old state would be printed.
  await_file(box.folder() + "/state", "level=200\nbits=010000\n");
  box.signal(SIGUSR1);
  std::string printed;
  const auto limit = Steady::now() + std::chrono::seconds(5);
  while ((printed = box.output(0.05)).find("bits=") == std::string::npos && Steady::now() < limit) {
  }
  EXPECT_NE(printed.find("level=200\nbits=010000\n"), std::string::npos) << printed;
}

class BoxStops : public ::testing::TestWithParam<int> {};

TEST_P(BoxStops, OnTheSignalWithItsLinksRemovedAndExitCode0) {
  // The process id keeps test processes running side by side from sharing a link.
  const std::string extra_link = "/tmp/orphy-box-extra-link-" + std::to_string(getpid());
  RunningBox box({"--link", extra_link});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  ASSERT_TRUE(std::filesystem::is_symlink(box.link()));
  ASSERT_EQ(std::filesystem::read_symlink(extra_link), box.slave_path());

  box.signal(GetParam());

  // Waiting for the exit comes first, since the links may still be there while the box is shutting
  // down.
  EXPECT_EQ(box.wait_for_end(), 0);
  // symlink_status looks at the link itself. A check that followed it would report a leftover link
  // as missing once the terminal behind it is gone.
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(box.link())));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(extra_link)));
}

INSTANTIATE_TEST_SUITE_P(Signals, BoxStops, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(BoxLinks, ReplacesAnExistingLinkAndCreatesFolders) {
  const std::string folder = "/tmp/orphy-box-links-" + std::to_string(getpid());
  const std::string link = folder + "/a/b/com1";
  std::filesystem::create_directories(folder + "/a/b");
  // The old link points nowhere, so a check that follows links would take the path for free, while
  // creating a link there would still fail.
  std::filesystem::create_symlink("/nonexistent", link);
  {
    // The inner scope ends the box before the link is checked for removal.
    RunningBox box({"--link", link});
    ASSERT_TRUE(box.ready()) << box.why_not_ready();
    EXPECT_EQ(std::filesystem::read_symlink(link), box.slave_path());
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orphy::box_tests
