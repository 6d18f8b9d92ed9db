// The box's parts that need no process: escapes and command recognition.
#include <gtest/gtest.h>

#include <string>

#include "tools/box_commands.h"
#include "tools/escapes.h"

namespace orphy::box {
namespace {

using namespace std::string_literals;

TEST(Escapes, DecodeEveryKnownEscape) {
  // Each backslash is doubled in the source, so the decoder gets the ten units a, \r, \n, \t, \0,
  // \\, \x41, \xff, \xFF and z and must give ten bytes. The s suffix keeps the expected text whole
  // past its NUL.
  EXPECT_EQ(decode_escapes("a\\r\\n\\t\\0\\\\\\x41\\xff\\xFFz"), "a\r\n\t\0\\A\xFF\xFFz"s);
  EXPECT_EQ(decode_escapes(""), "");
}

TEST(Escapes, RefuseWhatTheyDoNotKnow) {
  // The refused forms are a backslash with nothing after it, an unknown letter, and \x with fewer
  // than two hex digits or a wrong one in either place.
  for (const char* bad : {"\\", "1\\", "\\q", "\\x", "\\x4", "\\xG1", "\\x4g"})
    EXPECT_FALSE(decode_escapes(bad).has_value()) << bad;
}

TEST(Escapes, EncodeForTheLogAndDecodeBack) {
  std::string every_value;
  for (int i = 0; i < 256; ++i) every_value += static_cast<char>(i);
  const std::string text = encode_escapes(every_value);
  EXPECT_EQ(text.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                   "abcdefghijklmnopqrstuvwxyz{|}~"),
            std::string::npos);
  // The round trip holds only if a backslash in the input is escaped too; left bare, it would be
  // decoded as the start of an escape.
  EXPECT_EQ(decode_escapes(text), every_value);
}

struct CommandCase {
  std::string line;
  CommandKind kind;
  char channel;
  std::string level;
};

class ClassifyCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ClassifyCommand, ByItsPrefixAndChannel) {
  const CommandCase c = GetParam();
  const BoxCommand command = classify_command(c.line);
  EXPECT_EQ(command.kind, c.kind) << c.line;
  EXPECT_EQ(command.channel, c.channel) << c.line;
  EXPECT_EQ(command.level, c.level) << c.line;
  EXPECT_EQ(command.line, c.line);
}

// A channel is exactly one character, so "XEA 12" and "XEA " are unknown, while the text after
// "XSA " is taken as it stands, even when empty. Without a channel the field is '\0'.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClassifyCommand,
    ::testing::Values(CommandCase{"XEA 3", CommandKind::read_analog, '3', ""},
                      CommandCase{"XEA /", CommandKind::read_analog, '/', ""},
                      CommandCase{"XEBIT 5", CommandKind::read_binary, '5', ""},
                      CommandCase{"XSBIT 0", CommandKind::set_output, '0', ""},
                      CommandCase{"XRBIT 9", CommandKind::clear_output, '9', ""},
                      CommandCase{"XSA 128", CommandKind::set_level, '\0', "128"},
                      CommandCase{"XSA ", CommandKind::set_level, '\0', ""},
                      CommandCase{"XEA 12", CommandKind::unknown, '\0', ""},
                      CommandCase{"XEA ", CommandKind::unknown, '\0', ""},
                      CommandCase{"xea 3", CommandKind::unknown, '\0', ""},
                      CommandCase{"XEBIT", CommandKind::unknown, '\0', ""},
                      CommandCase{"", CommandKind::unknown, '\0', ""}));

TEST(CommandSplitter, CutsAtEachCrAcrossPieces) {
  CommandSplitter splitter;
  EXPECT_TRUE(splitter.feed("XE").empty());
  EXPECT_EQ(splitter.feed("A 3\rXSA 1"), (std::vector<std::string>{"XEA 3"}));
  // The first CR completes the "XSA 1" held from the piece before. The LF is dropped, so the next
  // CR gives an empty line, and a NUL inside a line is kept.
  EXPECT_EQ(splitter.feed("\r\n\rXEBIT\0 1\r"s),
            (std::vector<std::string>{"XSA 1", "", "XEBIT\0 1"s}));
}

}  // namespace
}  // namespace orphy::box
