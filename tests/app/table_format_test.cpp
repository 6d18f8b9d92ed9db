// Cells of the recording files: numbers, texts, the three formats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/duration_text.h"
#include "app/table_format.h"
#include "app/wall_time.h"

namespace orphy::app {
namespace {

// Each value is written twice: append_number gives the short form and append_fixed three decimals.
// The comma in 128,000 is the decimal separator of csv_semicolon, not a thousands mark; the short
// form of the same value has no separator.
TEST(TableFormat, NumbersUseThePointOrTheCommaOfTheFormat) {
  struct Case {
    TableFormat format;
    double value;
    const char* shortest;
    const char* fixed_3;
  };
  for (const Case& c : {Case{TableFormat::csv, 2.5098039215686274, "2.5098039215686274", "2.510"},
                        Case{TableFormat::tsv, 0.1, "0.1", "0.100"},
                        Case{TableFormat::csv_semicolon, 2.5098039215686274, "2,5098039215686274", "2,510"},
                        Case{TableFormat::csv_semicolon, 128, "128", "128,000"},
                        Case{TableFormat::csv, -0.25, "-0.25", "-0.250"}}) {
    // Both functions add to the end of their string, so each case starts from empty ones.
    std::string shortest;
    std::string fixed;
    append_number(shortest, c.value, style_of(c.format));
    append_fixed(fixed, c.value, 3, style_of(c.format));
    EXPECT_EQ(shortest, c.shortest);
    EXPECT_EQ(fixed, c.fixed_3);
  }
}

// A leading =, +, -, @ or tab gets an apostrophe in front, and the apostrophe then sits inside the
// quotes if the cell needs them. So =HYPERLINK("x") has its inner quotes doubled and ends as
// "'=HYPERLINK(""x"")", while +1 becomes '+1 without quotes. A comma forces quotes in csv but not
// in csv_semicolon, where the semicolon does.
TEST(TableFormat, TextsThatASpreadsheetWouldRunAreGuardedAndSeparatorsQuoted) {
  struct Case {
    TableFormat format;
    const char* text;
    const char* cell;
  };
  for (const Case& c : {Case{TableFormat::csv, "A0 (V)", "A0 (V)"},
                        Case{TableFormat::csv, "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                        Case{TableFormat::csv, "+1", "'+1"},
                        Case{TableFormat::csv, "-2", "'-2"},
                        Case{TableFormat::csv, "@SUM(A1)", "'@SUM(A1)"},
                        Case{TableFormat::tsv, "\tcmd", "\"'\tcmd\""},
                        Case{TableFormat::csv, "A0, B2: port lost", "\"A0, B2: port lost\""},
                        Case{TableFormat::csv_semicolon, "A0, B2: port lost", "A0, B2: port lost"},
                        Case{TableFormat::csv_semicolon, "a;b", "\"a;b\""},
                        Case{TableFormat::csv, "", ""}}) {
    std::string cell;
    append_text(cell, c.text, style_of(c.format));
    EXPECT_EQ(cell, c.cell) << c.text;
  }
}

// The last argument asks for a separator even on whole values: 1.0 stays 1.0 and zero reads 0,0
// with the comma. 1e-07 gains nothing, and with false 128 stays bare.
TEST(TableFormat, VoltsKeepTheirDecimalSeparatorWhenWhole) {
  std::string cells;
  append_number(cells, 1.0, style_of(TableFormat::csv), true);
  cells += ' ';
  append_number(cells, 0.0, style_of(TableFormat::csv_semicolon), true);
  cells += ' ';
  append_number(cells, 2.5, style_of(TableFormat::csv), true);
  cells += ' ';
  append_number(cells, 1e-7, style_of(TableFormat::csv), true);
  cells += ' ';
  append_number(cells, 128.0, style_of(TableFormat::csv), false);
  EXPECT_EQ(cells, "1.0 0,0 2.5 1e-07 128");
}

// Names match by exact case, so CSV is refused.
TEST(TableFormat, FormatNamesAreTheThreeKnownOnes) {
  TableFormat format{};
  EXPECT_TRUE(parse_table_format("csv-semicolon", format));
  EXPECT_EQ(format, TableFormat::csv_semicolon);
  EXPECT_TRUE(parse_table_format("tsv", format));
  EXPECT_EQ(format, TableFormat::tsv);
  EXPECT_FALSE(parse_table_format("xlsx", format));
  EXPECT_FALSE(parse_table_format("CSV", format));
}

// A third has no finite decimal form, so the count stops at six.
TEST(TableFormat, ElapsedTimesShowAsManyDecimalsAsTheIntervalNeeds) {
  EXPECT_EQ(decimals_for(1.0), 0);
  EXPECT_EQ(decimals_for(0.5), 1);
  EXPECT_EQ(decimals_for(0.112), 3);
  EXPECT_EQ(decimals_for(0.25), 2);
  EXPECT_EQ(decimals_for(1.0 / 3.0), 6);
}

// Milliseconds are cut, not rounded: .1239 shows as .123. POSIX TZ strings count hours west of
// Greenwich, so CET-1 lies east and prints +01:00.
TEST(WallTime, IsIso8601WithMillisecondsAndTheLocalOffset) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer getenv returned.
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
    tzset();
    std::string text;
    append_iso_time(text, c.seconds);
    EXPECT_EQ(text, c.text) << c.tz;
  }
  // An unset TZ is not the same as an empty one, so it is removed again rather than set to "".
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library must reread TZ here too, or later tests would run in the last case's zone.
  tzset();
}

TEST(DurationText, ReadsSecondsAndUnits) {
  struct Case {
    const char* text;
    double seconds;
  };
  for (const Case& c : {Case{"0.5", 0.5}, Case{"500ms", 0.5}, Case{"90s", 90}, Case{"10m", 600}, Case{"2h", 7200},
                        Case{"1h30m", 5400}, Case{"1m0.5s", 60.5}, Case{"0", 0}}) {
    const auto seconds = parse_duration(c.text);
    // ASSERT leaves the test before an empty result could be dereferenced.
    ASSERT_TRUE(seconds.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*seconds, c.seconds) << c.text;
  }
  // A bare number counts as seconds only when it stands alone: 0.5 is read, but 1h30 is refused
  // because its 30 has no unit.
  for (const char* refused : {"", "-1", "10 m", "1h30", "5x", "m", "1e3", "..", "nan", "inf", "1.2.3s"})
    EXPECT_FALSE(parse_duration(refused).has_value()) << "'" << refused << "'";
}

}  // namespace
}  // namespace orphy::app
