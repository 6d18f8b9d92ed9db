// Recording files: the lines written, read back in each format, and a
// disk that fills up mid-row.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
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

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class RowFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    start_.columns = {{"A0", "V"}, {"A3", "V"}, {"B2", ""}};
    start_.interval_seconds = 0.5;
    start_.ticks = 10;
  }

  Row row_of(unsigned long tick, const std::vector<double>& values, const std::vector<orphy_status>& statuses,
             unsigned long skipped_before = 0) {
    values_ = values;
    statuses_ = statuses;
    Row row;
    row.tick = tick;
    row.elapsed_seconds = 0.5 * static_cast<double>(tick);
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
  RowText text(TableFormat::csv, start_);
  std::string line;
  text.header(line);
  EXPECT_EQ(line, "elapsed (s),time,A0 (V),A3 (V),B2,status\n");
  text.row(line, row_of(0, {2.5098039215686274, 0.1, 1}, {ORPHY_OK, ORPHY_OK, ORPHY_OK}));
  EXPECT_EQ(line, "0.0,2026-12-16T08:00:00.000+00:00,2.5098039215686274,0.1,1,\n");
  text.row(line, row_of(3, {nan, 1.25, nan}, {ORPHY_ERR_SILENT, ORPHY_OK, ORPHY_ERR_SILENT}, 2));
  EXPECT_EQ(line, "1.5,2026-12-16T08:00:01.500+00:00,,1.25,,\"A0, B2: box silent / 2 ticks skipped before this row\"\n");
}

TEST_F(RowFiles, SemicolonFilesUseTheDecimalComma) {
  RowText text(TableFormat::csv_semicolon, start_);
  std::string line;
  text.header(line);
  EXPECT_EQ(line, "elapsed (s);time;A0 (V);A3 (V);B2;status\n");
  text.row(line, row_of(1, {2.5, nan, 0}, {ORPHY_OK, ORPHY_ERR_BAD_REPLY, ORPHY_OK}));
  EXPECT_EQ(line, "0,5;2026-12-16T08:00:00.500+00:00;2,5;;0;A3: reply not a number\n");
}

TEST_F(RowFiles, EveryFormatReadsBackAsTheSameNumbersWithGapsAsMissing) {
  for (const TableFormat format : {TableFormat::csv, TableFormat::tsv, TableFormat::csv_semicolon}) {
    RowText text(format, start_);
    std::string file;
    std::string line;
    text.header(line);
    file += line;
    const std::vector<std::vector<double>> values{{0.1, 2.5098039215686274, 1}, {nan, nan, nan}, {4.99, -0.0, 0}};
    const std::vector<std::vector<orphy_status>> statuses{
        {ORPHY_OK, ORPHY_OK, ORPHY_OK},
        {ORPHY_ERR_PORT_LOST, ORPHY_ERR_PORT_LOST, ORPHY_ERR_PORT_LOST},
        {ORPHY_OK, ORPHY_OK, ORPHY_OK}};
    for (unsigned long k = 0; k < 3; ++k) {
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

TEST_F(RowFiles, ADiskThatFillsMidRowLeavesOnlyWholeRowsAndSaysWhy) {
  char folder[] = "/tmp/orphy-row-files-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/rows.csv";
  // In a child: the file size limit stands for a full disk, and cuts a
  // write in the middle as a filling disk does.
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    auto sink = FileSink::create(path, TableFormat::csv, error);
    if (!sink) _exit(10);
    sink->begin(start_);
    for (unsigned long k = 0; k < 100 && sink->failure().empty(); ++k)
      sink->row(row_of(k, {1.0 / 3.0, 2.0 / 3.0, 1}, {ORPHY_OK, ORPHY_OK, ORPHY_OK}));
    const std::string failure = sink->failure();
    sink->close_file();
    _exit(failure.find("cannot write " + path + ": File too large") == 0 ? 0 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not created, 11: no failure or the wrong one";
  const std::string written = read_file(path);
  ASSERT_FALSE(written.empty());
  EXPECT_LE(written.size(), 1000u);
  EXPECT_EQ(written.back(), '\n') << "a partial row was left";
  RecordingTable table;
  const ReadResult read = read_recording(written, table);
  EXPECT_TRUE(read.ok) << read.why;
  EXPECT_GT(table.elapsed.size(), 5u);
  unlink(path.c_str());
  rmdir(folder);
}

TEST_F(RowFiles, AFullDeviceFailsOnTheHeaderWithItsReason) {
  std::string error;
  auto sink = FileSink::create("/dev/full", TableFormat::csv, error);
  ASSERT_TRUE(sink) << error;
  sink->begin(start_);
  EXPECT_EQ(sink->failure(), "cannot write /dev/full: No space left on device");
}

TEST(FileSinkCreate, AnUnwritablePathIsRefusedWithItsReason) {
  std::string error;
  EXPECT_FALSE(FileSink::create("/etc/hostname/rows.csv", TableFormat::csv, error));
  EXPECT_EQ(error, "cannot write /etc/hostname/rows.csv: Not a directory");
}

}  // namespace
}  // namespace orphy::app
