// Recording files: the lines written, read back in each format, and a
// disk that fills up mid-row.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_sink.h"
#include "app/recording_table.h"
#include "app/row_text.h"

namespace orphy::app {
namespace {

// Follows recorded rows from values to text, to a file and back. RowText turns a start and its
// rows into lines, read_recording parses such lines into a table or gives the line and cause of a
// refusal, and FileSink writes them to a descriptor. The RowFiles fixture supplies the start and
// the rows. The full disk cases run the sink in a child process under a file size limit, and the
// parent then judges the file that is left.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class RowFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins local time to UTC, so the expected lines can carry +00:00 on any machine. tzset makes
    // the C library take up the changed variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    start_.columns = {{"A0", "V"}, {"A3", "V"}, {"B2", ""}};
    start_.interval_seconds = 0.5;
    start_.ticks = 10;
  }

  Row row_of(unsigned long tick, const std::vector<double>& values, const std::vector<orphy_status>& statuses,
             unsigned long skipped_before = 0) {
    // Kept in the fixture so that the data outlives the argument lists. The next call overwrites
    // both, so a row has to be used before another is built.
    values_ = values;
    statuses_ = statuses;
    Row row;
    row.tick = tick;
    row.elapsed_seconds = 0.5 * static_cast<double>(tick);
    // This base is 2026-12-16T08:00:00 in UTC, the time that tick 0 shows in the expected lines.
    row.wall_seconds = 1797408000.0 + row.elapsed_seconds;
    row.values = values_;
    row.statuses = statuses_;
    row.skipped_before = skipped_before;
    return row;
  }

  RecordingStart start_;
  std::vector<double> values_;
  std::vector<orphy_status> statuses_;
};

TEST_F(RowFiles, HeaderAndRowsInTheDefaultCsv) {
  RowText text(ORPHY_FILE_CSV, start_);
  std::string line;
  text.header(line);
  EXPECT_EQ(line, "elapsed (s),time,A0 (V),A3 (V),B2,status\n");
  // row() replaces what the line held, here the header. Numbers get as many digits as they need to
  // read back exactly, so 0.1 stays short, and a row without trouble ends in an empty status cell.
  text.row(line, row_of(0, {2.5098039215686274, 0.1, 1}, {ORPHY_OK, ORPHY_OK, ORPHY_OK}));
  EXPECT_EQ(line, "0.0,2026-12-16T08:00:00.000+00:00,2.5098039215686274,0.1,1,\n");
  // Channels that fail alike share one note. The comma between A0 and B2 would split the cell in
  // this format, so the status is quoted.
  text.row(line, row_of(3, {nan, 1.25, nan}, {ORPHY_ERR_SILENT, ORPHY_OK, ORPHY_ERR_SILENT}, 2));
  EXPECT_EQ(line, "1.5,2026-12-16T08:00:01.500+00:00,,1.25,,\"A0, B2: box silent / 2 ticks skipped before this row\"\n");
}

TEST_F(RowFiles, SemicolonFilesUseTheDecimalComma) {
  RowText text(ORPHY_FILE_CSV_SEMICOLON, start_);
  std::string line;
  text.header(line);
  EXPECT_EQ(line, "elapsed (s);time;A0 (V);A3 (V);B2;status\n");
  // With the semicolon as separator the comma is free for decimals: 0.5 becomes 0,5 without
  // quotes. The time stamp keeps its point.
  text.row(line, row_of(1, {2.5, nan, 0}, {ORPHY_OK, ORPHY_ERR_BAD_REPLY, ORPHY_OK}));
  EXPECT_EQ(line, "0,5;2026-12-16T08:00:00.500+00:00;2,5;;0;A3: reply not a number\n");
}

TEST_F(RowFiles, EveryFormatReadsBackAsTheSameNumbersWithGapsAsMissing) {
  for (const orphy_file_format format : {ORPHY_FILE_CSV, ORPHY_FILE_TSV, ORPHY_FILE_CSV_SEMICOLON}) {
    RowText text(format, start_);
    std::string file;
    std::string line;
    text.header(line);
    file += line;
    // Covers a value that needs 17 significant digits, a row with no reading at all, and a
    // negative zero, which compares equal to 0 whichever sign comes back.
    const std::vector<std::vector<double>> values{{0.1, 2.5098039215686274, 1}, {nan, nan, nan}, {4.99, -0.0, 0}};
    const std::vector<std::vector<orphy_status>> statuses{
        {ORPHY_OK, ORPHY_OK, ORPHY_OK},
        {ORPHY_ERR_PORT_LOST, ORPHY_ERR_PORT_LOST, ORPHY_ERR_PORT_LOST},
        {ORPHY_OK, ORPHY_OK, ORPHY_OK}};
    for (unsigned long k = 0; k < 3; ++k) {
      // Ticks 0, 2 and 4 give the elapsed times 0, 1 and 2 s. The last row also carries a note on
      // skipped ticks, so reading has to cope with a filled status cell beside good values.
      text.row(line, row_of(k * 2, values[k], statuses[k], k == 2 ? 1 : 0));
      file += line;
    }
    RecordingTable table;
    const ReadResult read = read_recording(file, table);
    ASSERT_TRUE(read.ok) << "line " << read.line << ": " << read.why << "\n" << file;
    ASSERT_EQ(table.columns.size(), 3u);
    EXPECT_EQ(table.columns[0].name, "A0");
    EXPECT_EQ(table.columns[0].unit, "V");
    EXPECT_EQ(table.columns[2].name, "B2");
    EXPECT_EQ(table.columns[2].unit, "");
    EXPECT_EQ(table.elapsed, (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(table.first_time, "2026-12-16T08:00:00.000+00:00");
    for (std::size_t c = 0; c < 3; ++c) {
      // The comparison is exact, without tolerance, since the text must not lose a digit. The
      // missing row is tested with isnan because NaN equals nothing, not even itself.
      EXPECT_EQ(table.values[c][0], values[0][c]);
      EXPECT_TRUE(std::isnan(table.values[c][1]));
      EXPECT_EQ(table.values[c][2], values[2][c]);
    }
  }
}

TEST(RecordingTable, AFileItCannotReadGetsTheLineAndWhy) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* why;
  };
  // Lines count from 1 and include blank lines and # notes: in the case with elapsed time 'x' the
  // header is 1, the good row 2, the blank 3 and the note 4, so the bad row is 5. The third member
  // needs to be only a part of the message.
  for (const Case& c : {
           Case{"", 1, "the file is empty"},
           Case{"a,b,c\n", 1, "not a recording of orphy record"},
           Case{"elapsed (s)|time|A0\n", 1, "not , ; or a tab"},
           Case{"elapsed (s),time\n", 1, "at least one channel"},
           Case{"elapsed (s),time,status\n", 1, "names no channel"},
           Case{"elapsed (s),time,A0 (V),status\n", 1, "no row to plot"},
           Case{"elapsed (s),time,A0 (V),status\n0.0,t,1.5,\n0.5,t,1.5\n", 3, "3 cells where the header has 4"},
           Case{"elapsed (s),time,A0 (V),status\n0.0,t,1.5,\n\n# note\nx,t,1,\n", 5, "elapsed time 'x' is not a number"},
           Case{"elapsed (s),time,A0 (V),status\n0.0,t,1.5.2,\n", 2, "value '1.5.2' of A0 is not a number"},
           Case{"elapsed (s);time;A0 (V);status\n0,0;t;1.5;\n", 2, "value '1.5' of A0 is not a number"},
           Case{"elapsed (s),time,A0 (V),status\n1.0,t,1,\n0.5,t,1,\n", 3, "goes back"},
           Case{"elapsed (s),time,A0 (V),status\n0.0,t,1,\"open\n", 2, "quoted cell is not closed"},
           Case{"elapsed (s),time,A0 (V),status\n0.0,t,nan,\n", 2, "value 'nan' of A0 is not a number"},
           // Beyond 1e15 the plot's scale would lose its finite arithmetic.
           Case{"elapsed (s),time,A0 (V),status\n0.0,t,-1e300,\n", 2, "value '-1e300' of A0 is beyond 1e15 in size"},
           Case{"elapsed (s),time,A0 (V),status\n1e999,t,1,\n", 2, "elapsed time '1e999' is beyond 1e15 in size"},
       }) {
    RecordingTable table;
    const ReadResult read = read_recording(c.text, table);
    EXPECT_FALSE(read.ok) << c.text;
    EXPECT_EQ(read.line, c.line) << c.text;
    EXPECT_NE(read.why.find(c.why), std::string::npos) << c.text << " -> " << read.why;
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// How the output was opened, as a shell or `-o` opens it.
struct FullDiskCase {
  const char* name;
  std::size_t earlier_bytes;  // what the file held before (earlier runs' rows)
  bool append;                // >>
  bool shared_with_messages;  // 2>&1: another descriptor writes between rows
};

// RowFiles already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class RowFilesFullDisk : public RowFiles, public ::testing::WithParamInterface<FullDiskCase> {};

// In bytes. A fresh file takes the 41 byte header and twelve rows of 75 bytes, 941 in all; the
// thirteenth row would reach 1016 and is cut at the limit.
constexpr long file_limit = 1000;
constexpr const char* message = "orphy: a message between rows\n";

TEST_P(RowFilesFullDisk, TakesBackOnlyTheRowCutShortNeverWhatWasThere) {
  const FullDiskCase& c = GetParam();
  char folder[] = "/tmp/orphy-row-files-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/rows.csv";
  std::string earlier;
  while (earlier.size() < c.earlier_bytes) earlier += "an earlier run's row,1,2,3\n";
  // Cut to the exact size, which may fall in the middle of a line. What the sink added is
  // therefore found by offset further down, not by line.
  earlier.resize(c.earlier_bytes);
  std::ofstream(path, std::ios::binary) << earlier;
  // In a child: the file size limit stands for a full disk, and cuts a
  // write in the middle as a filling disk does.
  const pid_t child = fork();
  if (child == 0) {
    // The signal's default action would end the child. With it ignored, a write at the limit fails
    // with EFBIG, which is the "File too large" expected below.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{file_limit, file_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = open(path.c_str(), O_WRONLY | (c.append ? O_APPEND : O_TRUNC));
    if (fd < 0) _exit(10);
    // A duplicated descriptor shares its file offset with the original, as 2>&1 does, so each
    // message also moves the place where the sink writes next.
    const int messages = dup(fd);
    FileSink sink(fd, path, ORPHY_FILE_CSV);
    sink.begin(start_);
    // The limit is reached long before 100 rows; the bound only keeps the loop from running on if
    // no failure is ever reported.
    for (unsigned long k = 0; k < 100 && sink.failure().empty(); ++k) {
      sink.row(row_of(k, {1.0 / 3.0, 2.0 / 3.0, 1}, {ORPHY_OK, ORPHY_OK, ORPHY_OK}));
      // Early on, so that the limit always falls in a row.
      if (c.shared_with_messages && k < 6 && write(messages, message, std::strlen(message)) < 0) _exit(12);
    }
    const std::string failure = sink.failure();
    sink.close_file();
    // The exit status is how the child's result reaches the parent, as a failed expectation here
    // would stay in the child's memory. _exit also leaves without running the exit handlers and
    // stream flushes inherited from the parent.
    _exit(failure == "cannot write " + path + ": File too large" ? 0 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not opened, 11: no failure, the wrong one, or a row left cut short";
  const std::string written = read_file(path);
  unlink(path.c_str());
  rmdir(folder);
  // Only an appending sink has earlier content to preserve; the others open with O_TRUNC.
  const std::string kept = c.append ? earlier : "";
  ASSERT_EQ(written.substr(0, kept.size()), kept) << "earlier content was cut";
  ASSERT_GT(written.size(), kept.size());
  EXPECT_LE(written.size(), static_cast<std::size_t>(file_limit));
  EXPECT_EQ(written.back(), '\n') << "a partial row was left";
  // Only the row cut short is missing: the file is within one row of full.
  EXPECT_GT(written.size(), static_cast<std::size_t>(file_limit) - 80) << written;
  std::string rows;
  unsigned long next = 0;
  for (std::size_t at = kept.size(); at < written.size();) {
    const std::size_t end = written.find('\n', at) + 1;
    const std::string line = written.substr(at, end - at);
    at = end;
    // Messages are dropped, so that what is left in rows should parse as one whole recording.
    if (line == message) continue;
    rows += line;
    if (line.rfind("elapsed", 0) == 0) continue;
    // stod stops at the first comma and so yields the elapsed time; divided by the interval it is
    // the tick, 1.5 / 0.5 = 3. The ticks have to run 0, 1, 2 without a hole, which shows that
    // cutting back removed no complete row.
    EXPECT_EQ(std::stod(line) / 0.5, static_cast<double>(next++)) << "a row between others is gone: " << line;
  }
  RecordingTable table;
  const ReadResult read = read_recording(rows, table);
  EXPECT_TRUE(read.ok) << read.why;
  EXPECT_GT(table.elapsed.size(), 3u);
}

// The last argument names each case after its member name. These names hold only letters because
// googletest accepts just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RowFilesFullDisk,
    ::testing::Values(FullDiskCase{"AFreshFile", 0, false, false},
                      FullDiskCase{"AppendedToEarlierRows", 400, true, false},
                      FullDiskCase{"SharedWithMessages", 0, false, true},
                      FullDiskCase{"AppendedToEarlierRowsAndSharedWithMessages", 400, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RowFiles, AFileThatHoldsDataIsRefusedUnlessItMayBeReplaced) {
  char folder[] = "/tmp/orphy-row-files-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/rows.csv";
  std::ofstream(path, std::ios::binary) << "yesterday";
  std::string error;
  CreateFailure why = CreateFailure::none;
  // A refusal must come before the file is touched: the nine bytes of "yesterday" are counted in
  // the message and are still there afterwards.
  EXPECT_FALSE(FileSink::create(path, ORPHY_FILE_CSV, ExistingFile::refuse, error, why));
  EXPECT_EQ(why, CreateFailure::holds_data);
  EXPECT_EQ(error, path + " already holds 9 bytes");
  EXPECT_EQ(read_file(path), "yesterday");
  // With replace the old content goes, and begin followed by close leaves the header alone in the
  // file.
  auto sink = FileSink::create(path, ORPHY_FILE_CSV, ExistingFile::replace, error, why);
  ASSERT_TRUE(sink) << error;
  sink->begin(start_);
  sink->close_file();
  EXPECT_EQ(read_file(path), "elapsed (s),time,A0 (V),A3 (V),B2,status\n");
  // An empty file holds nothing to lose.
  std::ofstream(path, std::ios::trunc);
  EXPECT_TRUE(FileSink::create(path, ORPHY_FILE_CSV, ExistingFile::refuse, error, why)) << error;
  unlink(path.c_str());
  rmdir(folder);
}

TEST_F(RowFiles, AFullDeviceFailsOnTheHeaderWithItsReason) {
  std::string error;
  CreateFailure why = CreateFailure::none;
  // This Linux device opens normally but fails each write with ENOSPC. It is no regular file with
  // bytes in it, so refuse lets it through.
  auto sink = FileSink::create("/dev/full", ORPHY_FILE_CSV, ExistingFile::refuse, error, why);
  ASSERT_TRUE(sink) << error;
  // The header is written during begin, so the failure is known before any row arrives.
  sink->begin(start_);
  EXPECT_EQ(sink->failure(), "cannot write /dev/full: No space left on device");
}

TEST(FileSinkCreate, AnUnwritablePathIsRefusedWithItsReason) {
  std::string error;
  CreateFailure why = CreateFailure::none;
  // Here a path runs through a regular file as if it were a folder. That fails with ENOTDIR even
  // for root, so the test does not depend on who runs it.
  EXPECT_FALSE(FileSink::create("/etc/hostname/rows.csv", ORPHY_FILE_CSV, ExistingFile::refuse, error, why));
  EXPECT_EQ(why, CreateFailure::cannot_open);
  EXPECT_EQ(error, "cannot write /etc/hostname/rows.csv: Not a directory");
}

}  // namespace
}  // namespace orphy::app
