/*
 * Checks the texts shown when a run fails or the usage is asked for. A RunError made of a kind, a
 * code location and an argument goes through error_heading and error_message_line, and both
 * results are compared byte for byte, accented letters included. The usage text is checked line by
 * line for its port number.
 */
#include "cli/error_report.h"

#include <gtest/gtest.h>

#include "cli/usage_text.h"

namespace orphy {
namespace {

struct ReportCase {
  ErrorKind kind;
  std::uint32_t location;
  const char* argument;
  std::string heading;
  std::string message_line;
};

class ErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReport, IsWrittenInWindows1252) {
  const RunError error{GetParam().kind, GetParam().location, GetParam().argument};
  EXPECT_EQ(error_heading(error, "sondrel_orphy2"), GetParam().heading);
  EXPECT_EQ(error_message_line(error), GetParam().message_line);
}

// The location is printed as eight upper-case hex digits, padded with zeros: 0xF becomes 0000000F.
// The heading carries its own newline, the message line does not. Only the conversion error quotes
// the argument, exactly as typed.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorReport,
    ::testing::Values(
        ReportCase{ErrorKind::convert_error, 0x0040A1B2u, "2.5",
                   "Exception EConvertError dans le module sondrel_orphy2 \xE0 0040A1B2.\n",
                   "'2.5' n'est pas une valeur en virgule flottante correcte."},
        ReportCase{ErrorKind::convert_error, 0xDEADBEEFu, "abc.",
                   "Exception EConvertError dans le module sondrel_orphy2 \xE0 DEADBEEF.\n",
                   "'abc.' n'est pas une valeur en virgule flottante correcte."},
        ReportCase{ErrorKind::overflow, 0x0000000Fu, "",
                   "Exception EOverflow dans le module sondrel_orphy2 \xE0 0000000F.\n",
                   "D\xE9" "bordement en virgule flottante."},
        ReportCase{ErrorKind::invalid_operation, 0xFFFFFFFFu, "",
                   "Exception EInvalidOp dans le module sondrel_orphy2 \xE0 FFFFFFFF.\n",
                   "Op\xE9" "ration en virgule flottante incorrecte."}));

TEST(UsageText, NamesTheBuildsPortInLowerCase) {
  const std::array<std::string, 5> expected{
      "pilote executable pour Orphy GTS",
      "sur la voie serie com4: de dos-windows",
      "utiliser la syntaxe :",
      "./nompilote ead 0   pour mesure sur la voie 0",
      "./nompilote detail pour avoir des details sur le pilote",
  };
  EXPECT_EQ(usage_text(4), expected);
  EXPECT_EQ(usage_text(1)[1], "sur la voie serie com1: de dos-windows");
}

}  // namespace
}  // namespace orphy
