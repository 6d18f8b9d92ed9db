// orphy-box's command line: help, and refusals with exit code 2 and a message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/box/box_process.h"

namespace orphy::box_tests {
namespace {

TEST(BoxCommandLine, HelpDescribesTheOptionsAndExits0) {
  // Help must end the program by itself; no link or signal is involved.
  const Finished run = run_box_to_end({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* option : {"--link", "--analog", "--binary", "--reply", "--misbehave", "--piece-delay",
                             "--delay", "--flood-seconds", "--pace", "--transcript", "--state", "--quiet"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// A command line the box must turn down. The message is matched as a substring, so the wording
// around it may change without breaking the case.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // a part of what stderr must say
};

// Lets GoogleTest name the case in its output instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.name; }

class BoxRefuses : public ::testing::TestWithParam<Refusal> {};

// Besides the exit code and the reason, the program's name must stand on stderr, and stdout must
// not say ready: whoever waits for that word must not take a refused box for a running one.
TEST_P(BoxRefuses, WithExitCode2AndAMessage) {
  const Refusal r = GetParam();
  const Finished run = run_box_to_end(r.args);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("orphy-box: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("ready"), std::string::npos) << run.out;
}

// The channel is the single character before the equals sign, so both 33 and 12=5 are refused. A
// hex escape needs two digits, which is why \x4 fails like the unknown \q. The link case uses
// /proc because folders cannot be created there, even by root.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, BoxRefuses,
    ::testing::Values(
        Refusal{"unknown_option", {"--bogus"}, "unknown option '--bogus'"},
        Refusal{"analog_without_equals", {"--analog", "33"}, "--analog wants CH=TEXT"},
        Refusal{"analog_channel_of_two", {"--analog", "12=5"}, "--analog wants CH=TEXT"},
        Refusal{"binary_empty", {"--binary", ""}, "--binary wants CH=TEXT"},
        Refusal{"missing_value", {"--link"}, "--link wants a value"},
        Refusal{"unknown_misbehaviour", {"--misbehave", "sulky"}, "unknown mode 'sulky'"},
        Refusal{"negative_delay", {"--delay", "-1"}, "--delay wants a number"},
        Refusal{"pace_zero", {"--pace", "0"}, "--pace wants a rate"},
        Refusal{"unknown_escape", {"--reply", "1\\q"}, "unknown escape"},
        Refusal{"short_hex_escape", {"--reply", "\\x4"}, "unknown escape"},
        Refusal{"value_on_a_flag", {"--quiet=yes"}, "--quiet takes no value"},
        Refusal{"unwritable_link", {"--link", "/proc/orphy-box/com1"}, "/proc/orphy-box/com1"},
        Refusal{"unwritable_transcript", {"--transcript", "/nonexistent-orphy/transcript"},
                "/nonexistent-orphy/transcript"},
        Refusal{"unwritable_state", {"--state", "/nonexistent-orphy/state"}, "/nonexistent-orphy/state"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoxCommandLine, NeverReplacesAFileThatIsNoLink) {
  const std::string path = "/tmp/orphy-box-plain-file-" + std::to_string(getpid());
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the box starts.
  std::ofstream(path) << "keep me";
  const Finished run = run_box_to_end({"--link", path});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("not a symbolic link"), std::string::npos) << run.err;
  // A refusal alone would not be enough: the content shows that the file was not removed or
  // emptied before the box gave up.
  EXPECT_EQ(read_file(path), "keep me");
  std::filesystem::remove(path);
}

TEST(BoxCommandLine, AFailedLinkRemovesTheLinksAlreadyPlaced) {
  const std::string good = "/tmp/orphy-box-good-link-" + std::to_string(getpid());
  // The order matters: the good link comes first, so it can already be in place when the second
  // one fails.
  const Finished run = run_box_to_end({"--link", good, "--link", "/proc/orphy-box/com1"});
  EXPECT_EQ(run.exit_code, 2);
  // symlink_status also sees a link whose target is gone, which is what a forgotten one would be
  // after the box has exited.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(good)));
}

}  // namespace
}  // namespace orphy::box_tests
