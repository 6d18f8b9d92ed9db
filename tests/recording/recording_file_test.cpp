// The Recording files calls through the header, as every front end meets
// them: the three formats, the rows a consumer may pass, the reader and its
// errors, and a file written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "orphy/orphy.h"
#include "tests/recording/allocation_count.h"

namespace {

using orphy::recording::testing::allocations_so_far;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// 2026-12-16T08:00:00Z
constexpr double wall = 1797408000.0;

// The text is copied out of the local buffer, so it can be searched or compared after further
// calls.
std::string last_error() {
  char text[512];
  orphy_last_error(text, sizeof text);
  return text;
}

// Times in UTC for the duration of a test, so the time cells are known.
class UtcZone : public ::testing::Test {
 protected:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. "UTC0" is
  // a POSIX rule that needs no zone database, and tzset makes the C library take up the change.
  void SetUp() override {
    if (const char* saved = std::getenv("TZ")) saved_ = saved;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    // An empty saved_ stands for no earlier TZ, so the variable is removed instead of being set to
    // an empty string.
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string saved_;
};

// Owns a writer and turns its lines into strings. The checks are EXPECT because gtest's ASSERT
// returns from the function, which a constructor or a function with a result cannot do. After a
// failure the tests therefore go on, and a line that was not delivered reads as "".
struct Writer {
  orphy_file_writer* writer = nullptr;
  Writer(orphy_file_format format, const std::vector<orphy_file_column>& columns, double interval) {
    EXPECT_EQ(orphy_file_writer_new(format, columns.data(), columns.size(), interval, &writer), ORPHY_OK)
        << last_error();
  }
  ~Writer() { orphy_file_writer_free(writer); }
  std::string header() {
    const char* line = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(orphy_file_writer_header(writer, &line, &length), ORPHY_OK) << last_error();
    // Built from pointer and length, so the string holds exactly the bytes reported and outlives
    // the next call on the writer.
    return line == nullptr ? "" : std::string(line, length);
  }
  std::string row(const orphy_file_row& row) {
    const char* line = nullptr;
    std::size_t length = 0;
    // sizeof row tells the library how much of the struct this caller knows; a smaller size is
    // tried in a test further down.
    EXPECT_EQ(orphy_file_writer_row(writer, &row, sizeof row, &line, &length), ORPHY_OK) << last_error();
    return line == nullptr ? "" : std::string(line, length);
  }
};

// A column in volts and one without a unit differ in two ways: the header reads "A0 (V)" but plain
// "B2", and whole values are written "3.0" but "1".
const std::vector<orphy_file_column> volts_and_bit{{"A0", "V"}, {"B2", ""}};

// One row of input with the exact header and row text expected for it. what doubles as the test's
// name, so it may hold only letters, digits and underscores.
struct LineCase {
  const char* what;
  orphy_file_format format;
  std::vector<orphy_file_column> columns;
  double interval;
  double elapsed;
  const char* time_text;
  std::vector<double> values;
  std::vector<orphy_status> statuses;  // empty: NULL
  unsigned long skipped_before;
  const char* note;
  const char* header;
  const char* row;
};

// UtcZone supplies the gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class RecordingFileLines : public UtcZone, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RecordingFileLines, HeaderAndRowAsTheFileHoldsThem) {
  const LineCase& c = GetParam();
  Writer writer(c.format, c.columns, c.interval);
  EXPECT_EQ(writer.header(), c.header);
  orphy_file_row row{};
  row.elapsed_seconds = c.elapsed;
  // A quarter second is exact in binary, so cells written from this time end in .250 without
  // rounding doubt.
  row.wall_seconds = wall + 0.25;
  row.time_text = c.time_text;
  row.values = c.values.data();
  // An empty list becomes NULL, so the cases cover a row without statuses as well as one where
  // each status is ORPHY_OK.
  row.statuses = c.statuses.empty() ? nullptr : c.statuses.data();
  row.skipped_before = c.skipped_before;
  row.note = c.note;
  EXPECT_EQ(writer.row(row), c.row);
}

// Elapsed gets as many decimals as the interval: 2.0 at 0.5 s, 0.75 at 0.25 s, 3 at 1 s. The
// semicolon format writes decimal commas. The status cell joins channel reasons, skipped ticks and
// note, in that order, with " / ". Texts starting with =, +, - or @ get an apostrophe in front,
// while the number -0,25 does not. The last note is also quoted because it holds the separator.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingFileLines,
    ::testing::Values(
        LineCase{"csv_full", ORPHY_FILE_CSV, volts_and_bit, 0.1, 1.2, nullptr, {2.5098039215686274, 1}, {}, 0, nullptr,
                 "elapsed (s),time,A0 (V),B2,status\n", "1.2,2026-12-16T08:00:00.250+00:00,2.5098039215686274,1,\n"},
        LineCase{"csv_note_after_reasons", ORPHY_FILE_CSV, volts_and_bit, 0.5, 2.0, nullptr, {nan, 0},
                 {ORPHY_ERR_SILENT, ORPHY_OK}, 2, "B1 set to 1", "elapsed (s),time,A0 (V),B2,status\n",
                 "2.0,2026-12-16T08:00:00.250+00:00,,0,A0: box silent / 2 ticks skipped before this row / B1 set "
                 "to 1\n"},
        LineCase{"tsv_station_time_and_note_alone", ORPHY_FILE_TSV, volts_and_bit, 0.25, 0.75,
                 "2026-12-15T10:20:01.000+01:00", {3.0, 1}, {ORPHY_OK, ORPHY_OK}, 0, "A0, B2: port lost",
                 "elapsed (s)\ttime\tA0 (V)\tB2\tstatus\n",
                 "0.75\t2026-12-15T10:20:01.000+01:00\t3.0\t1\tA0, B2: port lost\n"},
        LineCase{"semicolon_negative_elapsed", ORPHY_FILE_CSV_SEMICOLON, volts_and_bit, 0.112, -0.336, nullptr,
                 {-0.25, 1}, {}, 0, "", "elapsed (s);time;A0 (V);B2;status\n",
                 "-0,336;2026-12-16T08:00:00.250+00:00;-0,25;1;\n"},
        LineCase{"semicolon_calibrated_column_and_empty_cells", ORPHY_FILE_CSV_SEMICOLON,
                 {{"T", "\xC2\xB0" "C"}, {"A0", "V"}, {"B2", nullptr}}, 1, 3, nullptr, {21.0, nan, nan},
                 {ORPHY_OK, ORPHY_OK, ORPHY_ERR_PORT_LOST}, 0, nullptr,
                 "elapsed (s);time;T (\xC2\xB0" "C);A0 (V);B2;status\n",
                 "3;2026-12-16T08:00:00.250+00:00;21,0;;;B2: port lost\n"},
        LineCase{"csv_formula_guarded_in_names_time_and_note", ORPHY_FILE_CSV, {{"=cmd|x", ""}, {"@A", "V"}}, 1, 0,
                 "+1", {1, 2}, {}, 0, "-note, quoted",
                 "elapsed (s),time,'=cmd|x,'@A (V),status\n", "0,'+1,1,2.0,\"'-note, quoted\"\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.what; });

TEST_F(UtcZone, TheStatusTextIsTheCellBeforeQuotingAndNeedsNoValues) {
  Writer writer(ORPHY_FILE_CSV, {{"A0", "V"}, {"A3", "V"}, {"B2", ""}}, 0.5);
  // The two lost ports are split by a different error, which shows that channels with the same
  // reason are grouped even when not adjacent: "A0, B2: port lost" comes first, then A3.
  const std::vector<orphy_status> statuses{ORPHY_ERR_PORT_LOST, ORPHY_ERR_BAD_REPLY, ORPHY_ERR_PORT_LOST};
  // values stays NULL here, since the status text is made without it.
  orphy_file_row row{};
  row.statuses = statuses.data();
  row.skipped_before = 1;
  row.note = "out";
  const char* text = nullptr;
  std::size_t length = 0;
  // This text is the cell's content before the format's quoting, so it suits a caller that shows
  // it instead of writing a file.
  ASSERT_EQ(orphy_file_writer_status(writer.writer, &row, sizeof row, &text, &length), ORPHY_OK) << last_error();
  EXPECT_EQ(std::string(text, length),
            "A0, B2: port lost / A3: reply not a number / 1 tick skipped before this row / out");
  // An empty row has no reason, skip or note, so the call succeeds with a text of length 0 and is
  // not an error.
  row = orphy_file_row{};
  ASSERT_EQ(orphy_file_writer_status(writer.writer, &row, sizeof row, &text, &length), ORPHY_OK);
  EXPECT_EQ(length, 0u);
}

// Checks that the writer reuses its buffers. Two warm-up rows let them grow, then a thousand
// further rows must leave the allocation counter unchanged.
TEST_F(UtcZone, ARowTakesNoMemoryOnceTheLineHasGrown) {
  Writer writer(ORPHY_FILE_CSV, volts_and_bit, 0.001);
  // A third has no short decimal form, so its cell is about as long as a value gets in ordinary
  // use.
  const std::vector<double> values{1.0 / 3.0, 1};
  const std::vector<orphy_status> statuses{ORPHY_ERR_SILENT, ORPHY_OK};
  orphy_file_row row{};
  row.values = values.data();
  row.statuses = statuses.data();
  row.skipped_before = 123456;
  row.note = "a long note that makes the line long";
  row.wall_seconds = wall;
  // The two kinds of row below, each once: the buffers grow to the longer.
  writer.row(row);
  // Without statuses the value of A0 is written, while a silent channel leaves its cell empty but
  // adds a reason. The two kinds therefore fill different parts of the line.
  row.statuses = nullptr;
  writer.row(row);
  // Taken after the warm-up, so the first growth is not counted.
  const long before = allocations_so_far();
  const char* line = nullptr;
  std::size_t length = 0;
  for (int k = 0; k < 1000; ++k) {
    row.elapsed_seconds = k * 0.001;
    row.wall_seconds = wall + k * 0.001;
    row.statuses = k % 2 == 0 ? nullptr : statuses.data();
    // Calls the library directly and not through Writer::row, whose std::string would take memory
    // itself and spoil the count.
    ASSERT_EQ(orphy_file_writer_row(writer.writer, &row, sizeof row, &line, &length), ORPHY_OK);
  }
  EXPECT_EQ(allocations_so_far() - before, 0) << "memory taken per row";
}

TEST_F(UtcZone, ARowOfAnOlderCallerCountsTheFieldsItLacksAsAbsent) {
  Writer writer(ORPHY_FILE_CSV, volts_and_bit, 1);
  const std::vector<double> values{1, 0};
  // Bytes beyond the older caller's row must not be read: a note is there.
  orphy_file_row rows[2]{};
  rows[0].values = values.data();
  rows[0].wall_seconds = wall;
  const char* line = nullptr;
  std::size_t length = 0;
  // Passes the smallest size the library accepts, although the array behind the pointer is larger.
  // The row must come out with an empty status cell.
  ASSERT_EQ(orphy_file_writer_row(writer.writer, rows, ORPHY_FILE_ROW_MIN_SIZE, &line, &length), ORPHY_OK);
  EXPECT_EQ(std::string(line, length), "0,2026-12-16T08:00:00.000+00:00,1.0,0,\n");
  // One byte less than the minimum is refused, and the message must name the parameter at fault.
  EXPECT_EQ(orphy_file_writer_row(writer.writer, rows, ORPHY_FILE_ROW_MIN_SIZE - 1, &line, &length),
            ORPHY_ERR_ARGUMENT);
  EXPECT_NE(last_error().find("row_size"), std::string::npos) << last_error();
}

// Each call here has a bad argument, and the shared expectation is ORPHY_ERR_ARGUMENT. The out
// variables above are real ones, so a case fails for the argument it names.
TEST(RecordingFileCalls, RefuseNullsAndNonsenseWithWords) {
  const orphy_file_column column{"A0", "V"};
  const orphy_file_column unnamed{"", "V"};
  const orphy_file_column null_name{nullptr, "V"};
  orphy_file_writer* writer = nullptr;
  const char* text = nullptr;
  orphy_file_format format{};
  char buffer[64];
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    orphy_status status;
  };
  // The calls run while this list is built, before the first pass of the loop, and just their
  // statuses are kept. The error text is therefore checked separately at the end, after repeating
  // one of the calls.
  for (const Case& c : {
           Case{"parse NULL", orphy_parse_file_format(nullptr, &format)},
           Case{"parse xlsx", orphy_parse_file_format("xlsx", &format)},
           Case{"parse CSV", orphy_parse_file_format("CSV", &format)},
           Case{"name of 3", orphy_file_format_name(static_cast<orphy_file_format>(3), &text)},
           Case{"no columns", orphy_file_writer_new(ORPHY_FILE_CSV, &column, 0, 1, &writer)},
           Case{"columns NULL", orphy_file_writer_new(ORPHY_FILE_CSV, nullptr, 1, 1, &writer)},
           Case{"unnamed column", orphy_file_writer_new(ORPHY_FILE_CSV, &unnamed, 1, 1, &writer)},
           Case{"NULL name", orphy_file_writer_new(ORPHY_FILE_CSV, &null_name, 1, 1, &writer)},
           Case{"interval 0", orphy_file_writer_new(ORPHY_FILE_CSV, &column, 1, 0, &writer)},
           Case{"interval nan", orphy_file_writer_new(ORPHY_FILE_CSV, &column, 1, nan, &writer)},
           Case{"format -1", orphy_file_writer_new(static_cast<orphy_file_format>(-1), &column, 1, 1, &writer)},
           Case{"writer out NULL", orphy_file_writer_new(ORPHY_FILE_CSV, &column, 1, 1, nullptr)},
           Case{"header of NULL", orphy_file_writer_header(nullptr, &text, nullptr)},
           Case{"row of NULL", orphy_file_writer_row(nullptr, nullptr, 0, &text, nullptr)},
           Case{"status of NULL", orphy_file_writer_status(nullptr, nullptr, 0, &text, nullptr)},
           Case{"wall time nan", orphy_format_wall_time(nan, buffer, sizeof buffer)},
           Case{"wall time before 1970", orphy_format_wall_time(-1, buffer, sizeof buffer)},
           Case{"wall time in year 10000", orphy_format_wall_time(253402300800.0, buffer, sizeof buffer)},
           Case{"wall time into NULL", orphy_format_wall_time(wall, nullptr, 64)},
           Case{"number inf", orphy_format_file_number(ORPHY_FILE_CSV, inf, 0, buffer, sizeof buffer)},
           Case{"number of format 9", orphy_format_file_number(static_cast<orphy_file_format>(9), 1, 0, buffer, 8)},
           Case{"read into NULL", orphy_file_read("x", 1, nullptr, nullptr)},
           Case{"read NULL text", orphy_file_read(nullptr, 5, nullptr, nullptr)},
           Case{"size of NULL", orphy_file_table_size(nullptr, nullptr, nullptr)},
           Case{"elapsed of NULL", orphy_file_table_elapsed(nullptr, nullptr)},
           Case{"values of NULL", orphy_file_table_values(nullptr, 0, nullptr)},
           Case{"column of NULL", orphy_file_table_column(nullptr, 0, nullptr)},
           Case{"texts of NULL", orphy_file_table_row_texts(nullptr, 0, nullptr, nullptr)},
       }) {
    EXPECT_EQ(c.status, ORPHY_ERR_ARGUMENT) << c.what;
  }
  // None of the refused constructions may have stored a writer; one that did would also never be
  // freed.
  EXPECT_EQ(writer, nullptr);
  // Format names are matched exactly: "csv-semicolon" is accepted here, while "CSV" in capitals
  // was refused above.
  EXPECT_EQ(orphy_parse_file_format("csv-semicolon", &format), ORPHY_OK);
  EXPECT_EQ(format, ORPHY_FILE_CSV_SEMICOLON);
  EXPECT_EQ(orphy_file_format_name(ORPHY_FILE_TSV, &text), ORPHY_OK);
  EXPECT_STREQ(text, "tsv");
  // Repeated so that its message is the latest one; the calls since the list have succeeded.
  orphy_parse_file_format("xlsx", &format);
  EXPECT_NE(last_error().find("'xlsx'"), std::string::npos) << last_error();
  // Freeing NULL is harmless and leaves no error behind.
  orphy_file_writer_free(nullptr);
  orphy_file_table_free(nullptr);
  // The free calls even clear the message left by the failed parse above.
  EXPECT_EQ(last_error(), "");
}

TEST(RecordingFileCalls, NumbersAndWallTimesNeedTheirRoom) {
  // Four bytes cannot hold the digits of this value, and a shortened number would be a wrong one,
  // so the call has to fail.
  char small[4];
  EXPECT_EQ(orphy_format_file_number(ORPHY_FILE_CSV, 2.5098039215686274, 1, small, sizeof small), ORPHY_ERR_TOO_SMALL);
  char number[ORPHY_FILE_NUMBER_SIZE];
  // The longest: 17 digits, a sign, a point and a three-digit exponent.
  EXPECT_EQ(orphy_format_file_number(ORPHY_FILE_CSV_SEMICOLON, -2.2250738585072014e-308, 1, number, sizeof number),
            ORPHY_OK);
  // 24 characters: a sign, 17 digits, a comma, the e, and a signed three-digit exponent. With its
  // end mark it must fit ORPHY_FILE_NUMBER_SIZE.
  EXPECT_STREQ(number, "-2,2250738585072014e-308");
  // With 1 as the fourth argument a whole number still gets a decimal, so 2 becomes "2,0".
  EXPECT_EQ(orphy_format_file_number(ORPHY_FILE_CSV_SEMICOLON, 2, 1, number, sizeof number), ORPHY_OK);
  EXPECT_STREQ(number, "2,0");
  EXPECT_EQ(orphy_format_file_number(ORPHY_FILE_TSV, 1e22, 0, number, sizeof number), ORPHY_OK);
  EXPECT_STREQ(number, "1e+22");
  char time[ORPHY_WALL_TIME_SIZE];
  // The last millisecond of the year 9999 is accepted; one millisecond later is the year 10000,
  // which the test above expects to be refused. Rounding up here would cross that limit.
  EXPECT_EQ(orphy_format_wall_time(253402300799.999, time, sizeof time), ORPHY_OK) << last_error();
  // The text is 29 characters long, so 29 bytes leave no room for its end mark.
  EXPECT_EQ(orphy_format_wall_time(wall, time, 29), ORPHY_ERR_TOO_SMALL);
}

// Sets TZ itself for each case, since the offset is what is being tested and the UtcZone fixture
// would fix it.
TEST(RecordingFileCalls, TheWallTimeIsLocalWithItsOffset) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv calls below may invalidate the pointer. The pointer itself
  // is later tested only for null.
  const std::string previous = saved ? saved : "";
  struct Case {
    const char* tz;
    double seconds;
    const char* text;
  };
  // Milliseconds are cut, not rounded: .1239 gives .123. The same zone gives +01:00 in December
  // and +02:00 in July. POSIX counts hours west as positive, so "EST5" comes out as -05:00 and
  // "NST3:30" as -03:30.
  for (const Case& c : {Case{"UTC0", 1797408001.1239, "2026-12-16T08:00:01.123+00:00"},
                        Case{"CET-1CEST,M3.5.0,M10.5.0/3", 1797408001.999, "2026-12-16T09:00:01.999+01:00"},
                        Case{"CET-1CEST,M3.5.0,M10.5.0/3", 1783850400.0, "2026-07-12T12:00:00.000+02:00"},
                        Case{"EST5", 1797408000.0, "2026-12-16T03:00:00.000-05:00"},
                        Case{"NST3:30", 1797408000.5, "2026-12-16T04:30:00.500-03:30"},
                        Case{"UTC0", 0.0, "1970-01-01T00:00:00.000+00:00"}}) {
    setenv("TZ", c.tz, 1);
    // Needed after each change of TZ, so that the conversion uses this case's zone and not the one
    // before.
    tzset();
    char text[ORPHY_WALL_TIME_SIZE];
    ASSERT_EQ(orphy_format_wall_time(c.seconds, text, sizeof text), ORPHY_OK) << c.tz << ": " << last_error();
    EXPECT_STREQ(text, c.text) << c.tz;
  }
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Puts the C library back on the restored zone for the tests that follow in this process.
  tzset();
}

// A text the reader must refuse, the line it must report, counted from 1, and a part of the
// message it must give.
struct ReadError {
  const char* text;
  std::size_t line;
  const char* why;
};

TEST(RecordingFileRead, AFileItCannotReadGetsTheLineAndWhy) {
  for (const ReadError& c : {
           ReadError{"", 1, "the file is empty"},
           ReadError{"a,b,c\n", 1, "not a recording of orphy record"},
           ReadError{"elapsed (s),time,A0 (V),status\r\n0.0,t,1.5,\r\n\r\n# note\r\n0.5,t,1.5\r\n", 5,
                     "3 cells where the header has 4"},
           ReadError{"elapsed (s)\ttime\tA0 (V)\tstatus\n0.0\tt\t1,5\t\n", 2, "value '1,5' of A0 is not a number"},
           ReadError{"elapsed (s),time,A0 (V),status\n1.0,t,1,\n0.5,t,1,\n", 3, "goes back"},
           ReadError{"elapsed (s),time,A0 (V),status\n0.0,t,1,\"open\n", 2, "quoted cell is not closed"},
       }) {
    orphy_file_table* table = nullptr;
    // Preset to a number that no case expects, so a call that leaves it unwritten fails the
    // comparison.
    std::size_t line = 99;
    EXPECT_EQ(orphy_file_read(c.text, std::string(c.text).size(), &table, &line), ORPHY_ERR_ARGUMENT) << c.text;
    // A failed read leaves no table behind, so there is nothing to free in this loop.
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_NE(last_error().find(c.why), std::string::npos) << c.text << " -> " << last_error();
  }
}

TEST(RecordingFileRead, AHeaderAloneIsAFileOfNoRows) {
  const std::string text = "elapsed (s);time;A0 (V);status\n";
  orphy_file_table* table = nullptr;
  ASSERT_EQ(orphy_file_read(text.data(), text.size(), &table, nullptr), ORPHY_OK) << last_error();
  std::size_t columns = 0;
  // Starts at 99 so that the zero below must have been written by the call.
  std::size_t rows = 99;
  ASSERT_EQ(orphy_file_table_size(table, &columns, &rows), ORPHY_OK);
  // One column, although the header has four cells: elapsed, time and status are not counted as
  // data columns.
  EXPECT_EQ(columns, 1u);
  EXPECT_EQ(rows, 0u);
  // With no rows, index 0 is already out of range.
  EXPECT_EQ(orphy_file_table_row_texts(table, 0, nullptr, nullptr), ORPHY_ERR_ARGUMENT);
  orphy_file_table_free(table);
}

TEST(RecordingFileRead, ABytePastTheLengthIsNeverRead) {
  // The text is not NUL-terminated where the caller says it ends.
  const std::string text = "elapsed (s),time,A0 (V),status\n0.0,t,1.5,\n0.5,t,2.5,\n";
  orphy_file_table* table = nullptr;
  // The last row, "0.5,t,2.5," with its newline, is 11 bytes. The length given thus ends just
  // after the first row, while a well-formed second row follows in memory and would be counted if
  // the reader went on.
  ASSERT_EQ(orphy_file_read(text.data(), text.size() - 11, &table, nullptr), ORPHY_OK) << last_error();
  std::size_t columns = 0;
  std::size_t rows = 0;
  ASSERT_EQ(orphy_file_table_size(table, &columns, &rows), ORPHY_OK);
  EXPECT_EQ(columns, 1u);
  EXPECT_EQ(rows, 1u);
  const double* values = nullptr;
  // Columns and rows are both numbered from 0, so with one of each the index 1 is the first
  // invalid one.
  EXPECT_EQ(orphy_file_table_values(table, 1, &values), ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(orphy_file_table_row_texts(table, 1, nullptr, nullptr), ORPHY_ERR_ARGUMENT);
  orphy_file_table_free(table);
}

// The fixture fixes the zone, as one of the time cells read back is compared as text.
class RecordingFileRoundTrip : public UtcZone, public ::testing::WithParamInterface<orphy_file_format> {};

// Writes a header and three rows in one format, reads the text back, and compares names, units,
// numbers and texts with the input.
TEST_P(RecordingFileRoundTrip, WhatTheWriterWritesTheReaderReadsBack) {
  // The last column has a semicolon in its name and a comma in its unit, so its header cell meets
  // the separator in two of the formats. The degree sign is a literal of its own because a C
  // directly after \xB0 would be read as another hex digit.
  const std::vector<orphy_file_column> columns{{"T", "\xC2\xB0" "C"}, {"A0", "V"}, {"B2", ""}, {"C;1", "x,y"}};
  Writer writer(GetParam(), columns, 0.25);
  std::string file = writer.header();
  struct Row {
    double elapsed;
    std::vector<double> values;
    std::vector<orphy_status> statuses;
    const char* time_text;
    const char* note;
  };
  // Covers a negative time without statuses, a row with a failed channel and its own time text,
  // and a missing value whose status is ORPHY_OK. The last note starts with a quote mark and holds
  // a semicolon, so it has to survive quoting.
  const std::vector<Row> rows{
      {-0.5, {21.5, 2.5098039215686274, 1, -1e-7}, {}, nullptr, nullptr},
      {0.0, {nan, nan, 0, 7}, {ORPHY_OK, ORPHY_ERR_PORT_LOST, ORPHY_OK, ORPHY_OK}, "2026-12-15T10:20:01.000+01:00",
       "B1 on"},
      {0.25, {-40, 5, nan, 123456789.0}, {ORPHY_OK, ORPHY_OK, ORPHY_OK, ORPHY_OK}, nullptr, "\"quoted\"; note"}};
  for (const Row& r : rows) {
    orphy_file_row row{};
    row.elapsed_seconds = r.elapsed;
    row.wall_seconds = wall + r.elapsed;
    row.time_text = r.time_text;
    row.values = r.values.data();
    row.statuses = r.statuses.empty() ? nullptr : r.statuses.data();
    row.note = r.note;
    // Each line is copied into file before the next row is formatted.
    file += writer.row(row);
  }
  orphy_file_table* table = nullptr;
  std::size_t line = 0;
  // The reader is not told the format; the same call has to recognise all three from the text.
  ASSERT_EQ(orphy_file_read(file.data(), file.size(), &table, &line), ORPHY_OK)
      << "line " << line << ": " << last_error() << "\n" << file;
  std::size_t column_count = 0;
  std::size_t row_count = 0;
  ASSERT_EQ(orphy_file_table_size(table, &column_count, &row_count), ORPHY_OK);
  ASSERT_EQ(column_count, columns.size());
  ASSERT_EQ(row_count, rows.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    orphy_file_column read{};
    ASSERT_EQ(orphy_file_table_column(table, c, &read), ORPHY_OK);
    EXPECT_STREQ(read.name, columns[c].name);
    EXPECT_STREQ(read.unit, columns[c].unit);
  }
  const double* elapsed = nullptr;
  ASSERT_EQ(orphy_file_table_elapsed(table, &elapsed), ORPHY_OK);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Exact comparison is fair: -0.5, 0 and 0.25 have two decimals or fewer, as the 0.25 s
    // interval gives, and are exact in binary.
    EXPECT_EQ(elapsed[r], rows[r].elapsed);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const double* values = nullptr;
      // Values are handed out by column, so the pointer is indexed by row.
      ASSERT_EQ(orphy_file_table_values(table, c, &values), ORPHY_OK);
      // A cell is empty when the value is not a number or its channel failed; both come back as
      // NaN, and only the status text tells them apart.
      const bool empty = std::isnan(rows[r].values[c]) ||
                         (!rows[r].statuses.empty() && rows[r].statuses[c] != ORPHY_OK);
      if (empty) {
        // NaN is unequal even to itself, so an equality check could not pass here.
        EXPECT_TRUE(std::isnan(values[r])) << r << "," << c;
      } else {
        // No tolerance: the digits written must be enough to give back the identical double, for
        // -1e-7 as for 2.5098039215686274.
        EXPECT_EQ(values[r], rows[r].values[c]) << r << "," << c;
      }
    }
  }
  const char* time = nullptr;
  const char* status = nullptr;
  ASSERT_EQ(orphy_file_table_row_texts(table, 0, &time, &status), ORPHY_OK);
  // Half a second before the base time of 08:00:00, because this row's elapsed time is -0.5 s.
  EXPECT_STREQ(time, "2026-12-16T07:59:59.500+00:00");
  EXPECT_STREQ(status, "");
  ASSERT_EQ(orphy_file_table_row_texts(table, 1, &time, &status), ORPHY_OK);
  // The time text given with the row is kept as it was, offset included, although the zone is UTC.
  EXPECT_STREQ(time, "2026-12-15T10:20:01.000+01:00");
  EXPECT_STREQ(status, "A0: port lost / B1 on");
  ASSERT_EQ(orphy_file_table_row_texts(table, 2, &time, &status), ORPHY_OK);
  // The quoting added for the file is gone again, while the note's own quote marks remain.
  EXPECT_STREQ(status, "\"quoted\"; note");
  orphy_file_table_free(table);
}

// The separators differ by format, so the same names and notes need quoting in one and not in
// another.
INSTANTIATE_TEST_SUITE_P(Formats, RecordingFileRoundTrip,
                         ::testing::Values(ORPHY_FILE_CSV, ORPHY_FILE_TSV, ORPHY_FILE_CSV_SEMICOLON));

}  // namespace
