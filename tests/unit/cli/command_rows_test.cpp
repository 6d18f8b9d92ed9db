// Every row of the command table run from the command line: what it sends
// and what it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/cli/run_fixture.h"

namespace orphy {
namespace {

using testing::run_once;
using testing::RunRecord;
using Arguments = std::vector<std::string>;

// One run: the typed arguments, what the line answers, the exact bytes that must go out and the
// exact text printed. An empty reply is a line that stays silent. Commands end in \r, printed
// lines in \r\n.
struct RowCase {
  Arguments arguments;
  std::string reply;
  std::string sent;
  std::string output;
};

// Googletest finds this overload through the argument's namespace, so a failure shows the typed
// words.
void PrintTo(const RowCase& c, std::ostream* os) {
  for (const auto& a : c.arguments) *os << a << ' ';
}

class CommandRowRun : public ::testing::TestWithParam<RowCase> {};

// The comma handed to run_once is the decimal separator. Exit code 0 is expected even where an
// error value such as -777 is printed, and one close even where nothing is sent.
TEST_P(CommandRowRun, SendsAndPrintsWhatItsOperationDoes) {
  const RowCase& c = GetParam();
  const RunRecord record = run_once({c.arguments, ',', c.reply});
  EXPECT_EQ(record.exit_code, 0);
  EXPECT_EQ(record.sent, c.sent);
  EXPECT_EQ(record.output, c.output);
  EXPECT_EQ(record.close_calls, 1);
}

// EAD scales by 5/255: a reply of 128 gives 640/255 = 2,5098... Error values go through the same
// scaling, so silence (-700) prints -3500/255 = -13,7254... and an unreadable reply (-771) prints
// -15,1176... EA 9 is still sent, but its answer of 5 is replaced by -777.
INSTANTIATE_TEST_SUITE_P(
    AnalogInputs, CommandRowRun,
    ::testing::Values(RowCase{{"EA", "3"}, "  123\r", "XEA 3\r", "123\r\n"},
                      RowCase{{"EA", "9"}, "5\r", "XEA 9\r", "-777\r\n"},
                      RowCase{{"EAD", "0"}, "128\r", "XEA 0\r", "2,50980392156862742\r\n"},
                      RowCase{{"EAD", "0"}, "", "XEA 0\r", "-13,7254901960784306\r\n"},
                      RowCase{{"EAD", "0"}, "abc\r", "XEA 0\r", "-15,117647058823529\r\n"},
                      RowCase{{"NEAD", "3"}, "", "", "Voie 3 (V)\r\n"},
                      RowCase{{"NEAD", "8"}, "", "", "\r\n"}));

// SAD turns volts into steps of 5/255 V and sends the command twice: 2,5 gives 127,5, sent as 128,
// and 1,1 gives 56,1, sent as 56. What it prints is the voltage asked for, with up to 18
// significant digits, hence 1,10000000000000009. Just above 5 V nothing is sent.
INSTANTIATE_TEST_SUITE_P(
    AnalogOutput, CommandRowRun,
    ::testing::Values(RowCase{{"SA", "0", "7"}, "", "XSA 7\r", "7\r\n"},
                      RowCase{{"SA", "0", "2,5"}, "", "XSA 2\r", "2\r\n"},
                      RowCase{{"NSA", "0"}, "", "", "sortie analogique\r\n"},
                      RowCase{{"NSA", "1"}, "", "", "\r\n"},
                      RowCase{{"RSA", "0"}, "", "", "0\r\n"},
                      RowCase{{"SAD", "0", "2,5"}, "", "XSA 128\rXSA 128\r", "2,5\r\n"},
                      RowCase{{"SAD", "0", "1,1"}, "", "XSA 56\rXSA 56\r", "1,10000000000000009\r\n"},
                      RowCase{{"SAD", "0", "5,0000001"}, "", "", "-777\r\n"},
                      RowCase{{"NSAD", "0"}, "", "", "sortie 0-->5V\r\n"},
                      RowCase{{"RSAD", "0"}, "", "", "0\r\n"}));

// The value of SB picks the command: 1 sends XSBIT, 0 sends XRBIT. Halves round to even first, so
// 0,5 counts as 0 while 1,5 becomes 2 and is refused before anything is sent. EB 6 differs: it is
// sent, and only the result is -777.
INSTANTIATE_TEST_SUITE_P(
    BinaryChannels, CommandRowRun,
    ::testing::Values(RowCase{{"EB", "2"}, "1\r", "XEBIT 2\r", "1\r\n"},
                      RowCase{{"EB", "2"}, "x\r", "XEBIT 2\r", "-771\r\n"},
                      RowCase{{"EB", "2"}, "", "XEBIT 2\r", "-700\r\n"},
                      RowCase{{"EB", "6"}, "1\r", "XEBIT 6\r", "-777\r\n"},
                      RowCase{{"NEB", "2"}, "", "", "Entr\xE9" "e binaire 2\r\n"},
                      RowCase{{"SB", "3", "1"}, "", "XSBIT 3\r", "1\r\n"},
                      RowCase{{"SB", "3", "0,5"}, "", "XRBIT 3\r", "0\r\n"},
                      RowCase{{"SB", "3", "1,5"}, "", "", "-777\r\n"},
                      RowCase{{"NSB", "5"}, "", "", "sortie binaire 5\r\n"},
                      RowCase{{"RSB", "0"}, "", "", "0\r\n"},
                      RowCase{{"RSB", "5"}, "", "", "0\r\n"}));

// These rows take no inputs, so extra numbers are ignored. The texts are those of the port 2
// identity in tests/support and must change with it.
INSTANTIATE_TEST_SUITE_P(
    Identity, CommandRowRun,
    ::testing::Values(RowCase{{"TITRE"}, "", "", "Orphy GTS, Com2:\r\n"},
                      RowCase{{"TITRE", "5", "6"}, "", "", "Orphy GTS, Com2:\r\n"},
                      RowCase{{"DETAIL", "1"}, "", "",
                              "DLL pour Orphy GTS en Com2:, par Ostrevan, le 15 janvier 2008\r\n"}));

// These three words have no plain counterpart, so they are checked here and not in StdRow. Values
// pass through float, which shows in the digits: 1,1 prints as 1,10000002384185791, and 1E-50, too
// small for a float, becomes 0.
INSTANTIATE_TEST_SUITE_P(
    SinglePrecision, CommandRowRun,
    ::testing::Values(RowCase{{"STDEADS", "0"}, "128\r", "XEA 0\r", "2,50980401039123535\r\n"},
                      RowCase{{"STDSAS", "0", "1,1"}, "", "XSA 56\rXSA 56\r", "1,10000002384185791\r\n"},
                      RowCase{{"STDSAS", "0", "1E-50"}, "", "XSA 0\rXSA 0\r", "0\r\n"},
                      RowCase{{"STDSAS", "1", "1"}, "", "", "-777\r\n"},
                      RowCase{{"STDRSAS", "0"}, "", "", "0\r\n"},
                      RowCase{{"STDRSAS"}, "", "", "-777\r\n"}));

struct StdPair {
  const char* std_word;
  const char* plain_word;
  Arguments numbers;
  std::string reply;
};

void PrintTo(const StdPair& p, std::ostream* os) { *os << p.std_word; }

class StdRow : public ::testing::TestWithParam<StdPair> {};

// The two words run separately with the same numbers and the same reply, and the records are
// compared with each other. No expected text is kept here; the plain rows are pinned down by
// CommandRowRun.
TEST_P(StdRow, PrintsAndSendsWhatItsPlainRowDoes) {
  const StdPair& p = GetParam();
  Arguments std_arguments{p.std_word};
  Arguments plain_arguments{p.plain_word};
  std_arguments.insert(std_arguments.end(), p.numbers.begin(), p.numbers.end());
  plain_arguments.insert(plain_arguments.end(), p.numbers.begin(), p.numbers.end());
  const RunRecord std_record = run_once({std_arguments, ',', p.reply});
  const RunRecord plain_record = run_once({plain_arguments, ',', p.reply});
  EXPECT_EQ(std_record.exit_code, plain_record.exit_code);
  EXPECT_EQ(std_record.output, plain_record.output);
  EXPECT_EQ(std_record.sent, plain_record.sent);
  // Without this, two runs that both printed nothing would count as equal.
  EXPECT_FALSE(std_record.output.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, StdRow,
    ::testing::Values(StdPair{"STDEA", "EA", {"1"}, "77\r"}, StdPair{"STDEA", "EA", {"9"}, "77\r"},
                      StdPair{"STDNEA", "NEA", {"1"}, ""}, StdPair{"STDEAD", "EAD", {"4"}, "128\r"},
                      StdPair{"STDEAD", "EAD", {"-1"}, "128\r"}, StdPair{"STDNEAD", "NEAD", {"3"}, ""},
                      StdPair{"STDSA", "SA", {"0", "7"}, ""}, StdPair{"STDSA", "SA", {"1", "100"}, ""},
                      StdPair{"STDNSA", "NSA", {"0"}, ""}, StdPair{"STDRSA", "RSA", {"0"}, ""},
                      StdPair{"STDRSA", "RSA", {}, ""}, StdPair{"STDSAD", "SAD", {"0", "2,5"}, ""},
                      StdPair{"STDNSAD", "NSAD", {"0"}, ""}, StdPair{"STDRSAD", "RSAD", {"0"}, ""},
                      StdPair{"STDEB", "EB", {"2"}, "1\r"}, StdPair{"STDNEB", "NEB", {"2"}, ""},
                      StdPair{"STDSB", "SB", {"3", "1"}, ""}, StdPair{"STDSB", "SB", {"6", "1"}, ""},
                      StdPair{"STDNSB", "NSB", {"0"}, ""}, StdPair{"STDRSB", "RSB", {"3"}, ""},
                      StdPair{"STDTITRE", "TITRE", {}, ""}, StdPair{"STDDETAIL", "DETAIL", {"1", "2"}, ""}),
    [](const auto& info) {
      // The index keeps names unique, as googletest requires: STDEA is listed twice and becomes
      // STDEA_0 and STDEA_1.
      return std::string(info.param.std_word) + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace orphy
