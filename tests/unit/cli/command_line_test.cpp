/*
 * Checks the two sources of arguments, a raw command line cut up by split_command_line and an argv
 * array filtered by arguments_from_argv, and the upper-casing of a word. The splitting rules are
 * rows of one parameterized test, so a new rule needs only a new row.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orphy {
namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string line;
  Arguments expected;
};

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheArgumentsAfterTheProgramName) {
  EXPECT_EQ(split_command_line(GetParam().line), GetParam().expected);
}

// Quotes switch quoting on and off inside an argument: e, a quoted "a ", d, a quoted blank and 0
// join into the one argument "ea d 0". Literals are cut after a hex escape because a following a
// or b would be read as part of it. The NUL row passes its length, 10, so that the text after the
// NUL is really in the string.
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandLine,
    ::testing::Values(
        SplitCase{"empty_line", "", {}},
        SplitCase{"program_name_only", "sondrel_orphy2.exe", {}},
        SplitCase{"quoted_program_name", "\"C:\\Program Files\\sondrel_orphy2.exe\" ead 0", {"ead", "0"}},
        SplitCase{"runs_of_blanks", "prog   ead  \t 0  ", {"ead", "0"}},
        SplitCase{"every_control_character_separates", "prog\x01" "a\x1F" "b\nc\rd\te", {"a", "b", "c", "d", "e"}},
        SplitCase{"space_kept_inside_quotes", "prog \"ea 1\" x", {"ea 1", "x"}},
        SplitCase{"quotes_inside_an_argument", "prog e\"a \"d\" \"0", {"ea d 0"}},
        SplitCase{"several_quoted_stretches", "prog \"a\"b\"c\"", {"abc"}},
        SplitCase{"unterminated_quote_runs_to_the_end", "prog ead \"2,5  x", {"ead", "2,5  x"}},
        SplitCase{"lone_pair_is_no_argument", "prog \"\"", {}},
        SplitCase{"pairs_skipped_before_an_argument", "prog \"\" \"\"\"\" ead", {"ead"}},
        SplitCase{"pair_then_text_without_blank", "prog \"\"ead 0", {"ead", "0"}},
        SplitCase{"pair_inside_an_argument_is_empty_stretch", "prog ea\"\"d", {"ead"}},
        SplitCase{"blank_inside_quotes_is_kept", "prog \" EA\"", {" EA"}},
        SplitCase{"backslash_is_ordinary", "prog a\\\"b c\"", {"a\\b c"}},
        SplitCase{"bytes_above_127_are_ordinary", "prog \xE9t\xE9 \xA0x", {"\xE9t\xE9", "\xA0x"}},
        SplitCase{"stops_at_a_nul", std::string("prog ea\0 0", 10), {"ea"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentsFromArgv, DropsEmptyArgumentsAndTheProgramName) {
  // The count leaves out the closing nullptr: 5 covers the program name and four candidates, two
  // of them empty.
  const char* argv[] = {"./sondrel_orphy2", "", "ea", "", " 1", nullptr};
  EXPECT_EQ(arguments_from_argv(5, argv), (Arguments{"ea", " 1"}));
  const char* only_empty[] = {"./sondrel_orphy2", "", nullptr};
  EXPECT_TRUE(arguments_from_argv(2, only_empty).empty());
}

TEST(UpperCaseWord, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(upper_case_word("stdEads"), "STDEADS");
  // { and ` are the ASCII neighbours of z and a, so a range check off by one would change them.
  EXPECT_EQ(upper_case_word("\xE9" "a1 z-{`"), "\xE9" "A1 Z-{`");
  EXPECT_EQ(upper_case_word(""), "");
}

}  // namespace
}  // namespace orphy
