// `orphy record` against orphy-box: the rows, their values and times, the
// formats as pandas reads them, and the plot as a browser shows it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;

constexpr const char* python = "/usr/bin/python3";

// True when this user may execute the file at path. The pandas and browser checks ask it first and
// skip themselves where the program is absent, so the other assertions still run on such a
// machine.
bool have(const char* path) { return access(path, X_OK) == 0; }

// Seconds since 1970 of "2026-12-16T08:00:01.123+01:00".
double seconds_of(const std::string& iso) {
  // The cell is read as if it were UTC and its offset is then taken away: 08:00:01.123+01:00
  // becomes 07:00:01.123 UTC. All ten fields must be read, else the result is -1; a time ending in
  // "Z" instead of an offset stops after eight and gives -1 too.
  tm fields{};
  int milliseconds = 0;
  int offset_hours = 0;
  int offset_minutes = 0;
  char sign = '+';
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &fields.tm_year, &fields.tm_mon,
                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &milliseconds, &sign,
                  &offset_hours, &offset_minutes) != 10)
    return -1;
  // tm counts years from 1900 and months from 0, so 2026 becomes 126 and December becomes 11.
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  // The sign covers the minutes as well as the hours: -05:30 gives -(18000 + 1800) = -19800
  // seconds.
  const double offset = (sign == '-' ? -1 : 1) * (offset_hours * 3600.0 + offset_minutes * 60.0);
  // timegm takes the fields as UTC whatever the machine's time zone is; mktime would apply the
  // local zone on top of the offset already in the text.
  return static_cast<double>(timegm(&fields)) + milliseconds / 1000.0 - offset;
}

// The box is told to hold 128 on A0, and the cell must read 128 * 5 / 255 = 2.5098039215686274 V.
// Each row is placed on the 0.3 s grid by its own status cell, then its wall time is compared with
// that place, and lastly the commands the box received are counted against the rows.
TEST(RecordRows, HoldValuesOnTheirScheduleWithWallTimesAndWhatTheBoxWasAsked) {
  RunningBox box({"--analog", "0=128", "--binary", "2=1", "--pace", "9600"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  const Ended run = run_orphy(
      {"record", "--port", box.link(), "--channels", "A0,B2", "--every", "0.3", "--samples", "6", "-o", csv});
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_EQ(run.out, "") << "rows went to the file, not to standard output";
  // 6 ticks with about 76 ms beside each 0.224 s scan: a loaded machine may
  // skip one, counted in the summary and said in the next row.
  unsigned long rows = 0;
  unsigned long skipped = 0;
  // Finds the phrase in the middle of the summary, then searches backwards for the "orphy: " that
  // begins that message. If the phrase is absent, find gives npos and rfind returns the last
  // message of any kind, so it is the sscanf below that proves this is the summary.
  const std::size_t summary = run.err.rfind("orphy: ", run.err.find(" samples every 0.3 s to "));
  ASSERT_NE(summary, std::string::npos) << run.err;
  // The %*s swallows the path together with the semicolon after it and is not counted, hence 2
  // conversions. It stops at white space, so the path may hold none.
  ASSERT_EQ(std::sscanf(run.err.c_str() + summary, "orphy: %lu samples every 0.3 s to %*s ticks skipped: %lu", &rows,
                        &skipped),
            2)
      << run.err;
  // The scan above passed over the path unread; this compares the whole text, path included.
  EXPECT_NE(run.err.find("orphy: " + std::to_string(rows) + " samples every 0.3 s to " + csv + "; ticks skipped: "),
            std::string::npos)
      << run.err;
  // A tick ends either as a row or as a skip, so the two must add up to the samples asked for,
  // with none lost or made twice.
  EXPECT_EQ(rows + skipped, 6u) << run.err;
  EXPECT_LE(skipped, 2u) << run.err;
  // The latest start of 6 (binned up to 100 ms, beyond that 100 ms).
  double latest_ms = -1;
  const std::size_t lateness = run.err.find("99th percentile ");
  ASSERT_NE(lateness, std::string::npos) << run.err;
  ASSERT_EQ(std::sscanf(run.err.c_str() + lateness, "99th percentile %lf ms", &latest_ms), 1) << run.err;

  const std::vector<std::string> lines = lines_of(read_file(csv));
  ASSERT_EQ(lines.size(), rows + 1);
  EXPECT_EQ(lines[0], "elapsed (s),time,A0 (V),B2,status");
  double first_wall = 0;
  // The place on the schedule of the row being checked, which runs ahead of k once a tick is
  // skipped. If the second row tells of one skipped tick, it goes from 1 to 2 and the row must say
  // 0.6, not 0.3.
  unsigned long tick = 0;
  for (std::size_t k = 0; k < rows; ++k) {
    const std::vector<std::string> cells = cells_of(lines[k + 1]);
    ASSERT_EQ(cells.size(), 5u) << lines[k + 1];
    // Must come before the checks of this row: the status tells of the ticks skipped just before
    // it, so they move this row's place and not only the next one's.
    tick += skipped_in(cells[4]);
    char elapsed[16];
    // The cell is compared as text, so the product is rounded to one decimal first: 0.3 * 3 is
    // 0.8999999999999999 as a double and prints as 0.9.
    std::snprintf(elapsed, sizeof elapsed, "%.1f", 0.3 * static_cast<double>(tick));
    EXPECT_EQ(cells[0], elapsed);
    EXPECT_EQ(cells[2], "2.5098039215686274");
    EXPECT_EQ(cells[3], "1");
    // A row that tells of no skip must have nothing at all in its status, so any other remark
    // fails the test.
    if (skipped_in(cells[4]) == 0) {
      EXPECT_EQ(cells[4], "");
    }
    const double wall = seconds_of(cells[1]);
    // Catches the -1 that seconds_of returns for a time it cannot read.
    ASSERT_GT(wall, 0) << cells[1];
    if (k == 0) first_wall = wall;
    // On its absolute deadline: the wall clock agrees with the schedule to
    // within the latest start (whole milliseconds in the cells, and a few
    // between the program's two clock reads), however the scans before it
    // went; a schedule counted from each scan drifts a scan a row.
    const double within = (latest_ms < 100 ? latest_ms / 1000 : 0.3) + 0.012;
    EXPECT_NEAR(wall - first_wall, 0.3 * static_cast<double>(tick), within) << cells[1] << "\n" << run.err;
    ++tick;
  }
  // tick now stands one past the last row. It is 6 after a full run but less when the last tick
  // was skipped, since no later row tells of it; hence not an equality.
  EXPECT_LE(tick, 6u);
  const std::string sent = box.transcript();
  std::size_t analog = 0;
  std::size_t binary = 0;
  // The closing \r is part of the search so that only channel 0 matches. The count must equal the
  // rows exactly: one reading a row, none for a skipped tick and none repeated.
  for (std::size_t at = sent.find("XEA 0\r"); at != std::string::npos; at = sent.find("XEA 0\r", at + 1)) ++analog;
  for (std::size_t at = sent.find("XEBIT 2\r"); at != std::string::npos; at = sent.find("XEBIT 2\r", at + 1)) ++binary;
  EXPECT_EQ(analog, rows);
  EXPECT_EQ(binary, rows);
}

// One format of the output and how to read it back. read_options is pasted into the Python call
// straight after the file name, so it is either empty or starts with a comma.
struct FormatCase {
  const char* format;
  const char* read_options;  // pandas.read_csv's
  const char* header;
};

class RecordFormats : public ::testing::TestWithParam<FormatCase> {};

// The three formats must come out of pandas as the same columns, types and numbers, so one
// expected text serves them all. The file has the same name each time, which leaves --format alone
// to decide what is written.
TEST_P(RecordFormats, OpenInPandasAsNumbers) {
  const FormatCase& c = GetParam();
  RunningBox box({"--analog", "0=128", "--analog", "3=51"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string file = folder.file("run.txt");
  // pandas is to read whole rows on the grid, so a run in which a loaded
  // machine skipped a tick (counted, said in the next row) is made again.
  Ended run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The file of an earlier attempt is still there on the second and third, hence --overwrite.
    run = run_orphy({"record", "--port", box.link(), "--channels", "A0,A3,B1", "--every", "0.4", "--samples", "3",
                     "--format", c.format, "-o", file, "--overwrite"});
    ASSERT_EQ(run.exit_code, 0) << run.describe();
    ASSERT_NE(run.err.find("; ticks skipped: "), std::string::npos) << run.err;
    if (run.err.find("; ticks skipped: 0;") != std::string::npos) break;
  }
  // Reached after a clean run or after the third attempt; in the latter case this stops the test
  // before pandas sees a file with a gap in it.
  ASSERT_NE(run.err.find("3 samples every 0.4 s to " + file + "; ticks skipped: 0;"), std::string::npos)
      << "3 runs each skipped a tick\n" << run.err;
  // Stands before the skip so that the header is checked even where there is no Python.
  EXPECT_EQ(lines_of(read_file(file)).at(0), c.header);
  if (!have(python)) GTEST_SKIP() << "no " << python;
  // Types are printed for the first five columns only: the status column is empty in a run without
  // skips, so its type would say nothing about the format. Column 0 comes last in the printed
  // line, after the three channels.
  const std::string script = std::string("import pandas, sys\n") + "t = pandas.read_csv(sys.argv[1]" +
                             c.read_options + ")\n" +
                             "print(list(t.columns), [str(d) for d in t.dtypes][:5], t.iloc[:, 2].tolist(), "
                             "t.iloc[:, 3].tolist(), t.iloc[:, 4].tolist(), t.iloc[:, 0].tolist())\n";
  const std::string script_path = folder.file("read.py");
  std::FILE* f = std::fopen(script_path.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  // Standard error joins the pipe, so a Python traceback ends up in the text compared below and is
  // shown by the failure.
  std::FILE* pipe = popen((std::string(python) + " " + script_path + " " + file + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
  pclose(pipe);
  // The numbers are compared as Python prints them, so a decimal comma read wrongly shows up as an
  // object column or another value. A3 was set to 51, which is 51 * 5 / 255 = 1.0 V; B1 stays a
  // whole number and so is int64.
  EXPECT_EQ(printed,
            "['elapsed (s)', 'time', 'A0 (V)', 'A3 (V)', 'B1', 'status'] ['float64', 'object', 'float64', 'float64', "
            "'int64'] [2.5098039215686274, 2.5098039215686274, 2.5098039215686274] [1.0, 1.0, 1.0] [0, 0, 0] "
            "[0.0, 0.4, 0.8]\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordFormats,
                         ::testing::Values(FormatCase{"csv", "", "elapsed (s),time,A0 (V),A3 (V),B1,status"},
                                           FormatCase{"tsv", ", sep='\\t'",
                                                      "elapsed (s)\ttime\tA0 (V)\tA3 (V)\tB1\tstatus"},
                                           FormatCase{"csv-semicolon", ", sep=';', decimal=','",
                                                      "elapsed (s);time;A0 (V);A3 (V);B1;status"}),
                         [](const auto& info) {
                           // GoogleTest does not accept a hyphen in a parameter's name, so
                           // "csv-semicolon" becomes "csvsemicolon".
                           std::string name = info.param.format;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// Also covers the other spellings of the options: "a0" appears as A0 in the header, and 250ms for
// 1s gives the 4 ticks at 0, 0.25, 0.5 and 0.75 s. With --raw the cell is the 128 itself and the
// header carries no unit.
TEST(RecordRows, GoToStandardOutputWithoutAFileAndMessagesToStandardError) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string svg = folder.file("run.svg");
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "a0", "--raw", "--every", "250ms", "--for",
                               "1s", "--plot", svg});
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  // The plot of rows that went to standard output: drawn from a copy kept
  // aside, which is gone afterwards.
  EXPECT_NE(read_file(svg).find("<polyline"), std::string::npos);
  EXPECT_NE(run.err.find("plot written to " + svg), std::string::npos);
  const std::vector<std::string> lines = lines_of(run.out);
  EXPECT_EQ(lines.at(0), "elapsed (s),time,A0,status");
  // 4 ticks, with some 40 ms beside each raw scan: rows, or ticks a loaded
  // machine skipped, counted in the summary and said in the next row.
  unsigned long rows = 0;
  unsigned long skipped = 0;
  const std::size_t summary = run.err.rfind("orphy: ", run.err.find(" samples every 0.25 s to standard output"));
  ASSERT_NE(summary, std::string::npos) << run.err;
  ASSERT_EQ(std::sscanf(run.err.c_str() + summary,
                        "orphy: %lu samples every 0.25 s to standard output; ticks skipped: %lu", &rows, &skipped),
            2)
      << run.err;
  EXPECT_EQ(rows + skipped, 4u) << run.err;
  // Standard output holds the header and the rows and nothing else; a message that strayed there
  // would make one line too many.
  ASSERT_EQ(lines.size(), rows + 1) << run.out;
  unsigned long tick = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> cells = cells_of(lines[k]);
    ASSERT_EQ(cells.size(), 4u) << lines[k];
    tick += skipped_in(cells[3]);
    // The increment comes after the value is used: this row is checked against its own tick and
    // the next row starts from the one after.
    EXPECT_NEAR(std::stod(cells[0]), 0.25 * static_cast<double>(tick++), 1e-9) << lines[k];
    EXPECT_EQ(cells[2], "128") << lines[k];
  }
  EXPECT_LE(tick, 4u) << run.out;
  // The header begins with this word, so finding it here would mean that the table went to
  // standard error.
  EXPECT_EQ(run.err.find("elapsed"), std::string::npos) << "no row on standard error";
  // ls fails when the pattern matches no file, so a status of 0 means that a copy is still there.
  const std::string leftovers = std::to_string(std::system("ls /tmp/orphy-record-* >/dev/null 2>&1"));
  EXPECT_NE(leftovers, "0") << "the copy for the plot was left in /tmp";
  // A progress line starts with a carriage return, as the terminal test below expects, so a single
  // one in the output gives it away.
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress line when standard error is a file";
}

// --every min against boxes that answer at once and late: the interval is
// what 4 timed scans showed, said with its reason, and the rows keep to it.
// A loaded machine can stall a scan past any margin, so a few ticks may be
// skipped (and said so: 3 of 25 seen beside two busy loops); an interval
// shorter than a scan would skip about every other tick.
struct ShortestCase {
  const char* name;
  std::vector<std::string> box_options;
  double least_interval;  // the interval must be at least this
};

class RecordAtTheShortest : public ::testing::TestWithParam<ShortestCase> {};

// The interval is not known beforehand: it is read from the program's own message and then used to
// check the summary, the elapsed times and the number of readings.
TEST_P(RecordAtTheShortest, MeasuresTheBoxSaysWhyAndKeepsToIt) {
  const ShortestCase& c = GetParam();
  constexpr unsigned long ticks = 25;
  // Above the 3 skips seen under load, and well below the 12 or so of 25 that an interval shorter
  // than a scan would cause.
  constexpr unsigned long most_skipped_by_load = 5;
  std::vector<std::string> options{"--analog", "0=128"};
  options.insert(options.end(), c.box_options.begin(), c.box_options.end());
  RunningBox box(options);
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended run = run_orphy(
      {"record", "--port", box.link(), "--channels", "A0,A1", "--every", "min", "--samples", std::to_string(ticks)}, 60);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  double interval = 0;
  double slowest_ms = 0;
  const std::size_t said = run.err.find("orphy: --every min: ");
  ASSERT_NE(said, std::string::npos) << run.err;
  ASSERT_EQ(std::sscanf(run.err.c_str() + said, "orphy: --every min: %lf s; the slowest of 4 test scans of A0, A1 took %lf ms",
                        &interval, &slowest_ms),
            2)
      << run.err;
  EXPECT_GE(interval, c.least_interval) << run.err;
  // The interval is told in seconds and the scan in milliseconds. It has to exceed the slowest
  // test scan, or a scan as slow as that one would run into the next tick.
  EXPECT_GT(interval * 1000, slowest_ms) << run.err;
  // The 20 characters passed over are "orphy: --every min: ". The interval is kept as the text the
  // program printed, so that the summary can be searched for the same digits without formatting
  // the double again.
  const std::string every = cells_of(run.err.substr(said + 20), ' ')[0];
  const std::size_t summary = run.err.find(" samples every " + every + " s to standard output; ticks skipped: ");
  ASSERT_NE(summary, std::string::npos) << run.err;
  unsigned long rows = 0;
  unsigned long skipped = 0;
  ASSERT_EQ(std::sscanf(run.err.c_str() + run.err.rfind("orphy: ", summary),
                        "orphy: %lu samples every %*s s to standard output; ticks skipped: %lu", &rows, &skipped),
            2)
      << run.err;
  EXPECT_EQ(rows + skipped, ticks) << run.err;
  EXPECT_LE(skipped, most_skipped_by_load) << run.err;
  EXPECT_NE(run.err.find("rows with missing readings: 0"), std::string::npos) << run.err;

  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), rows + 1) << run.out;
  unsigned long tick = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> cells = cells_of(lines[k]);
    ASSERT_EQ(cells.size(), 5u) << lines[k];
    tick += skipped_in(cells[4]);
    // The rows must lie on multiples of the interval as it was announced; one rounded only for the
    // message would drift away from them as tick grows.
    EXPECT_NEAR(std::stod(cells[0]), interval * static_cast<double>(tick), 1e-9) << lines[k];
    if (skipped_in(cells[4]) == 0) {
      EXPECT_EQ(cells[4], "") << lines[k];
    }
    ++tick;
  }
  EXPECT_LE(tick, ticks) << "a skipped last tick has no row to say so, but no row comes after it\n" << run.out;
  // 8 test scans' readings before two a row.
  const std::string sent = box.transcript();
  std::size_t readings = 0;
  for (std::size_t at = sent.find("XEA "); at != std::string::npos; at = sent.find("XEA ", at + 1)) ++readings;
  // The 8 are 4 test scans of 2 channels, and each row adds 2: a run without skips makes 8 + 2 *
  // 25 = 58. A skipped tick must send nothing.
  EXPECT_EQ(readings, 8 + 2 * rows);
}

// The first bound is the line's own floor for two analog readings, the same 0.223 s that the next
// test sees quoted. The 0.240 is 2 * (0.1 + 0.020) s.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RecordAtTheShortest,
    ::testing::Values(ShortestCase{"AtOnceAtNinetySixHundredBaud", {"--pace", "9600"}, 0.223},
                      // Two readings of 0.1 s, each answered 20 ms late.
                      ShortestCase{"TwentyMillisecondsLate", {"--delay", "20"}, 0.240},
                      ShortestCase{"FifteenMillisecondsLateAtNinetySixHundredBaud", {"--delay", "15", "--pace", "9600"},
                                   0.245}),
    [](const auto& info) { return std::string(info.param.name); });

// The box answers 20 ms late, yet the message quotes 0.223 s, the floor without that delay, and
// the transcript is empty: an interval given in seconds is judged before anything is sent. The
// exit code is 2 here, against 1 when the box fails to answer.
TEST(RecordRows, AnExplicitIntervalBelowTheLinesFloorIsStillRefusedAndNothingMeasured) {
  RunningBox box({"--analog", "0=128", "--delay", "20"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended run =
      run_orphy({"record", "--port", box.link(), "--channels", "A0,A1", "--every", "0.2", "--samples", "3"});
  EXPECT_EQ(run.exit_code, 2) << run.describe();
  EXPECT_NE(run.err.find("the shortest possible is 0.223 s"), std::string::npos) << run.err;
  EXPECT_EQ(box.transcript(), "");
}

// With no answer there is no scan to time, so the program must give up with the channel and the
// reason instead of falling back on some interval, and must not have written even the header.
TEST(RecordRows, TheShortestIntervalCannotBeMeasuredOnASilentBox) {
  RunningBox box({"--misbehave", "silent"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "min", "--samples", "3"});
  EXPECT_EQ(run.exit_code, 1) << run.describe();
  EXPECT_NE(run.err.find("orphy: cannot measure the shortest interval: measuring the interval: A0: box silent; give "
                         "--every in seconds instead"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "") << "no rows";
}

// This recording has no end of its own. The signal may arrive at any point of a scan or a write,
// and still the program must exit with 0 and leave no row cut short.
TEST(RecordRows, ContinuousRecordsUntilStoppedWithWholeRows) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  OrphyProcess process(
      launch_of({"record", "--port", box.link(), "--channels", "A0", "--every", "0.15", "--continuous", "-o", csv}));
  // 12 lines are the header and 11 rows, under 2 s at this interval; the 20 s leave room for a
  // slow machine.
  ASSERT_TRUE(wait_for_lines(csv, 12, 20.0));
  process.signal(SIGINT);
  const Ended run = process.wait(5.0);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const std::vector<std::string> lines = lines_of(read_file(csv));
  // More rows may be written before the signal takes effect, so 12 is only the least, and the
  // summary is compared with the lines really found.
  ASSERT_GE(lines.size(), 12u);
  // Elapsed time, wall time, A0 and status: a row broken off in the middle would have fewer cells.
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(cells_of(lines[k]).size(), 4u) << lines[k];
  EXPECT_NE(run.err.find(std::to_string(lines.size() - 1) + " samples every 0.15 s to " + csv +
                         ", stopped by a signal at"),
            std::string::npos)
      << run.err;
}

TEST(RecordRows, ShowAProgressLineOnATerminal) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  OrphyProcess process(Launch{{"record", "--port", box.link(), "--channels", "A0", "--every", "0.25", "--samples",
                               "4", "-o", folder.file("run.csv")},
                              {},
                              true,
                              {}});
  const Ended run = process.wait(20);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  // The last progress line is the last row's: its time, the rows and the
  // ticks skipped so far (a loaded machine may skip one; a skipped last
  // tick is told by the summary alone) and its value.
  const std::regex progress("\r\033\\[K(\\d+\\.\\d) s  (\\d+)/4 samples  (\\d+) skipped  A0 2\\.510 V");
  std::smatch last;
  // Each match overwrites the one before, which leaves the last; with no match at all, last stays
  // empty and the assertion below catches it.
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), progress); it != std::sregex_iterator(); ++it)
    last = *it;
  ASSERT_FALSE(last.empty()) << run.err;
  unsigned long rows = 0;
  unsigned long skipped = 0;
  const std::size_t summary = run.err.rfind("orphy: ", run.err.find(" samples every 0.25 s to "));
  ASSERT_NE(summary, std::string::npos) << run.err;
  ASSERT_EQ(std::sscanf(run.err.c_str() + summary, "orphy: %lu samples every 0.25 s to %*s ticks skipped: %lu", &rows,
                        &skipped),
            2)
      << run.err;
  EXPECT_EQ(rows + skipped, 4u) << run.err;
  EXPECT_EQ(std::stoul(last[2]), rows) << run.err;
  const unsigned long skipped_so_far = std::stoul(last[3]);
  // Not an equality: a tick skipped after the last row is in the summary but came too late for the
  // progress line.
  EXPECT_LE(skipped_so_far, skipped) << run.err;
  char elapsed[16];
  // The last row's tick is the rows and skips up to it, less one as ticks count from 0. Four rows
  // without a skip give tick 3, and so do three rows with one skip among them: 0.75 s, printed as
  // 0.8.
  std::snprintf(elapsed, sizeof elapsed, "%.1f", 0.25 * static_cast<double>(rows + skipped_so_far - 1));
  EXPECT_EQ(last[1], elapsed) << run.err;
}

// Follows the plot from the recording to the screen: first the text of the SVG, then a second
// drawing made from the CSV alone, then the pixels a browser paints. The last step needs Chromium
// and Python and is skipped without them.
TEST(RecordPlot, DrawsTheRecordingAndABrowserShowsItsTrace) {
  RunningBox box;  // live values: a slow sine on A0
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("sine.csv");
  const std::string svg = folder.file("sine.svg");
  const Ended run = run_orphy({"record", "--port", box.link(), "--channels", "A0,A4", "--every", "0.25", "--for", "2s",
                               "-o", csv, "--plot", svg});
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const std::string drawn = read_file(svg);
  EXPECT_NE(drawn.find("<polyline"), std::string::npos);
  EXPECT_NE(drawn.find(">A0 (V)</text>"), std::string::npos);
  EXPECT_NE(drawn.find(">A4 (V)</text>"), std::string::npos);
  EXPECT_NE(drawn.find(">elapsed time (s)</text>"), std::string::npos);

  // `orphy plot` of the same file draws the same picture.
  const std::string again = folder.file("again.svg");
  const Ended plot = run_orphy({"plot", csv, "-o", again});
  ASSERT_EQ(plot.exit_code, 0) << plot.describe();
  // Compared byte for byte, so the picture may depend only on what the CSV holds, and not on the
  // time of drawing or the name of the output file.
  EXPECT_EQ(read_file(again), drawn);

  if (!have("/usr/bin/chromium") || !have(python)) GTEST_SKIP() << "no chromium or python";
  const std::string png = folder.file("sine.png");
  // Chromium refuses to start as root with its sandbox on, as in many containers, hence
  // --no-sandbox.
  const std::string command = "/usr/bin/chromium --headless --no-sandbox --disable-gpu --screenshot=" + png +
                              " --window-size=800,450 " + svg + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Pixels of the first trace's colour (#4e79a7) on the screenshot.
  const std::string count_pixels = std::string(python) +
                                   " -c \"import matplotlib.image as m, sys; p = m.imread(sys.argv[1])[:, :, :3]; "
                                   "d = abs(p - [0x4e/255, 0x79/255, 0xa7/255]).max(axis=2); print((d < 0.08).sum())\" " +
                                   png;
  // matplotlib reads a PNG as fractions from 0 to 1, so the colour is divided by 255. The slice
  // drops an alpha channel, and a pixel counts when none of its three colours is 0.08 or more
  // away, about 20 steps of 255, which lets in slightly blended edges.
  std::FILE* pipe = popen(count_pixels.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  long pixels = -1;
  // If Python or matplotlib fails, no number reaches the pipe and this assertion stops the test,
  // so a broken tool is not mistaken for an empty plot.
  ASSERT_EQ(std::fscanf(pipe, "%ld", &pixels), 1);
  pclose(pipe);
  EXPECT_GT(pixels, 300) << "the trace of A0 is not on the page";
}

}  // namespace
}  // namespace orphy::command_tests
