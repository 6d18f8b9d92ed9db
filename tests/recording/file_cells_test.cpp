// Cells of the recording files: numbers, texts, the three formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "lib/recording/file_cells.h"
#include "lib/recording/wall_time_text.h"

namespace orphy::recording {
namespace {

TEST(TableFormat, NumbersUseThePointOrTheCommaOfTheFormat) {
  struct Case {
    orphy_file_format format;
    double value;
    const char* shortest;
    const char* fixed_3;
  };
  for (const Case& c : {Case{ORPHY_FILE_CSV, 2.5098039215686274, "2.5098039215686274", "2.510"},
                        Case{ORPHY_FILE_TSV, 0.1, "0.1", "0.100"},
                        Case{ORPHY_FILE_CSV_SEMICOLON, 2.5098039215686274, "2,5098039215686274", "2,510"},
                        Case{ORPHY_FILE_CSV_SEMICOLON, 128, "128", "128,000"},
                        Case{ORPHY_FILE_CSV, -0.25, "-0.25", "-0.250"}}) {
    std::string shortest;
    std::string fixed;
    append_number(shortest, c.value, style_of(c.format));
    append_fixed(fixed, c.value, 3, style_of(c.format));
    EXPECT_EQ(shortest, c.shortest);
    EXPECT_EQ(fixed, c.fixed_3);
  }
}

// Two steps show in the expected cells. A leading =, +, -, @ or tab first gets an apostrophe, so
// that a spreadsheet takes the cell as text; then a cell that holds the format's separator or a
// quote is put in quotes, with inner quotes doubled. The same "A0, B2: port lost" is therefore
// quoted in the comma format and left bare in the semicolon one.
TEST(TableFormat, TextsThatASpreadsheetWouldRunAreGuardedAndSeparatorsQuoted) {
  struct Case {
    orphy_file_format format;
    const char* text;
    const char* cell;
  };
  for (const Case& c : {Case{ORPHY_FILE_CSV, "A0 (V)", "A0 (V)"},
                        Case{ORPHY_FILE_CSV, "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                        Case{ORPHY_FILE_CSV, "+1", "'+1"},
                        Case{ORPHY_FILE_CSV, "-2", "'-2"},
                        Case{ORPHY_FILE_CSV, "@SUM(A1)", "'@SUM(A1)"},
                        Case{ORPHY_FILE_TSV, "\tcmd", "\"'\tcmd\""},
                        Case{ORPHY_FILE_CSV, "A0, B2: port lost", "\"A0, B2: port lost\""},
                        Case{ORPHY_FILE_CSV_SEMICOLON, "A0, B2: port lost", "A0, B2: port lost"},
                        Case{ORPHY_FILE_CSV_SEMICOLON, "a;b", "\"a;b\""},
                        Case{ORPHY_FILE_CSV, "", ""}}) {
    std::string cell;
    append_text(cell, c.text, style_of(c.format));
    EXPECT_EQ(cell, c.cell) << c.text;
  }
}

// With the last argument true, a whole value gets one zero decimal (1 gives "1.0", or "0,0" with
// the comma), but 2.5 and 1e-07 stay as they are. False leaves 128 without a separator.
TEST(TableFormat, VoltsKeepTheirDecimalSeparatorWhenWhole) {
  std::string cells;
  append_number(cells, 1.0, style_of(ORPHY_FILE_CSV), true);
  cells += ' ';
  append_number(cells, 0.0, style_of(ORPHY_FILE_CSV_SEMICOLON), true);
  cells += ' ';
  append_number(cells, 2.5, style_of(ORPHY_FILE_CSV), true);
  cells += ' ';
  append_number(cells, 1e-7, style_of(ORPHY_FILE_CSV), true);
  cells += ' ';
  append_number(cells, 128.0, style_of(ORPHY_FILE_CSV), false);
  EXPECT_EQ(cells, "1.0 0,0 2.5 1e-07 128");
}

TEST(TableFormat, FormatNamesAreTheThreeKnownOnes) {
  orphy_file_format format{};
  EXPECT_TRUE(parse_table_format("csv-semicolon", format));
  EXPECT_EQ(format, ORPHY_FILE_CSV_SEMICOLON);
  EXPECT_TRUE(parse_table_format("tsv", format));
  EXPECT_EQ(format, ORPHY_FILE_TSV);
  // Names match exactly, so the upper-case "CSV" below is refused as well.
  EXPECT_FALSE(parse_table_format("xlsx", format));
  EXPECT_FALSE(parse_table_format("CSV", format));
}

TEST(TableFormat, ElapsedTimesShowAsManyDecimalsAsTheIntervalNeeds) {
  EXPECT_EQ(decimals_for(1.0), 0);
  EXPECT_EQ(decimals_for(0.5), 1);
  EXPECT_EQ(decimals_for(0.112), 3);
  EXPECT_EQ(decimals_for(0.25), 2);
  // A third has no finite decimal form, so the count ends at six.
  EXPECT_EQ(decimals_for(1.0 / 3.0), 6);
}

// Milliseconds are cut, not rounded: .1239 gives .123, and .999 does not carry into the next
// second. POSIX TZ strings count hours west of Greenwich, so "EST5" gives -05:00 and "IST-5:30"
// gives +05:30.
TEST(WallTime, IsIso8601WithMillisecondsAndTheLocalOffset) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may overwrite or move the text that getenv points to.
  const std::string previous = saved ? saved : "";
  struct Case {
    const char* tz;
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{"UTC0", 1797408001.1239, "2026-12-16T08:00:01.123+00:00"},
                        Case{"CET-1", 1797408001.999, "2026-12-16T09:00:01.999+01:00"},
                        Case{"EST5", 1797408000.0, "2026-12-16T03:00:00.000-05:00"},
                        Case{"IST-5:30", 1797408000.5, "2026-12-16T13:30:00.500+05:30"}}) {
    setenv("TZ", c.tz, 1);
    // Makes the C library take up the changed TZ before the time is converted.
    tzset();
    std::string text;
    EXPECT_TRUE(append_iso_time(text, c.seconds));
    EXPECT_EQ(text, c.text) << c.tz;
  }
  // The zone belongs to the whole process, so later tests need it back; a TZ that was unset must
  // be unset again, not left empty.
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace orphy::recording
