// `orphy record` when things go wrong: the cable pulled and put back, a
// port that never returns, SIGINT and SIGTERM, kill -9, a full disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// Every line whole: it ends with LF and has the header's cell count.
void expect_whole_rows(const std::string& text, std::size_t cells) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a partial row at the end";
  for (const std::string& line : lines_of(text)) EXPECT_EQ(cells_of(line).size(), cells) << line;
}

TEST(RecordCable, PulledGivesEmptyCellsAndOneMessageAndTheRecordingResumesWhenItIsBack) {
  RunningBox box({"--analog", "0=128", "--unplug-after", "1000", "--replug-after", "1200"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  const Ended run =
      run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.25", "--for", "4s", "-o", csv});
  EXPECT_EQ(run.exit_code, 4) << run.describe();
  const std::vector<std::string> lines = lines_of(read_file(csv));
  ASSERT_EQ(lines.size(), 17u) << "the schedule goes on through the gap";
  std::vector<bool> has_value;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> cells = cells_of(lines[k]);
    ASSERT_EQ(cells.size(), 4u) << lines[k];
    has_value.push_back(!cells[2].empty());
    if (cells[2].empty()) {
      EXPECT_NE(cells[3].find("A0: port lost"), std::string::npos) << lines[k];
    } else {
      EXPECT_EQ(cells[2], "2.5098039215686274");
    }
  }
  // Rows 0..3 before the pull (1 s), rows from 2.2 s + 0.5 s (reopen) + one interval after.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(has_value[k]) << "row " << k;
  for (std::size_t k = 5; k < 8; ++k) EXPECT_FALSE(has_value[k]) << "row " << k;
  for (std::size_t k = 12; k < 16; ++k) EXPECT_TRUE(has_value[k]) << "row " << k;
  EXPECT_EQ(count(run.err, "readings missing"), 1u) << run.err;
  EXPECT_EQ(count(run.err, "readings back"), 1u) << run.err;
  EXPECT_NE(run.err.find("trying to reopen the port every 0.5 s"), std::string::npos);
}

TEST(RecordCable, APortThatNeverComesBackLetsTheRecordingRunItsCourseAndCountsWhatIsMissing) {
  RunningBox box({"--analog", "0=128", "--unplug-after", "600"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  const Ended run =
      run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--samples", "12", "-o", csv});
  EXPECT_EQ(run.exit_code, 4) << run.describe();
  const std::vector<std::string> lines = lines_of(read_file(csv));
  ASSERT_EQ(lines.size(), 13u);
  std::size_t empty = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) empty += cells_of(lines[k])[2].empty() ? 1 : 0;
  EXPECT_GE(empty, 8u);
  EXPECT_NE(run.err.find(std::to_string(empty) + " of 12 samples missing (" + std::to_string(empty) +
                         " rows with empty cells, 0 ticks skipped)"),
            std::string::npos)
      << run.err;
}

struct MisbehaviourCase {
  const char* mode;
  const char* status;  // the status cell of every row
};

class RecordMisbehavingBox : public ::testing::TestWithParam<MisbehaviourCase> {};

TEST_P(RecordMisbehavingBox, LeavesEmptyCellsWithTheReasonNeverAFailureValue) {
  RunningBox box({"--misbehave", GetParam().mode});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  const Ended run = run_orphy(
      {"record", "--port", box.link(), "--channels", "A0,B1", "--every", "1.5", "--samples", "2", "-o", csv});
  EXPECT_EQ(run.exit_code, 4) << run.describe();
  const std::vector<std::string> lines = lines_of(read_file(csv));
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t k = 1; k < 3; ++k)
    EXPECT_EQ(cells_of(lines[k]), (std::vector<std::string>{k == 1 ? "0.0" : "1.5", cells_of(lines[k])[1], "", "",
                                                           GetParam().status}))
        << lines[k];
  EXPECT_EQ(count(run.err, "readings missing"), 1u) << run.err;
  EXPECT_NE(run.err.find(std::string("(") + GetParam().status + ")"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordMisbehavingBox,
                         ::testing::Values(MisbehaviourCase{"silent", "A0, B1: box silent"},
                                           MisbehaviourCase{"garbage", "A0, B1: reply not a number"},
                                           MisbehaviourCase{"no-cr", "A0, B1: box silent"}),
                         [](const auto& info) {
                           std::string name = info.param.mode;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

class RecordSignal : public ::testing::TestWithParam<int> {};

TEST_P(RecordSignal, FinishesTheRowClosesTheFileAndSummarises) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  OrphyProcess process(
      launch_of({"record", "--port", box.link(), "--channels", "A0,B1", "--every", "0.3", "--for", "1h", "-o", csv}));
  ASSERT_TRUE(wait_for_lines(csv, 4, 10.0));
  process.signal(GetParam());
  const Ended run = process.wait(3.0);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const std::string text = read_file(csv);
  expect_whole_rows(text, 5);
  const std::size_t rows = lines_of(text).size() - 1;
  EXPECT_NE(run.err.find(std::to_string(rows) + " samples every 0.3 s to " + csv + ", stopped by a signal at"),
            std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Sigint" : "Sigterm"; });

TEST(RecordKill, AKilledRecordingLeavesEveryFinishedRowAndNoPartialOne) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  OrphyProcess process(
      launch_of({"record", "--port", box.link(), "--channels", "A0", "--every", "0.112", "--for", "1h", "-o", csv}));
  ASSERT_TRUE(wait_for_lines(csv, 8, 10.0));
  process.signal(SIGKILL);
  const Ended run = process.wait(3.0);
  EXPECT_EQ(run.signal, SIGKILL);
  const std::string text = read_file(csv);
  expect_whole_rows(text, 4);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 8u);
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(cells_of(lines[k])[2], "2.5098039215686274");
}

TEST(RecordDisk, AFullDeviceIsRefusedWithItsReason) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  const Ended run =
      run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--samples", "3", "-o", "/dev/full"});
  EXPECT_EQ(run.exit_code, 3) << run.describe();
  EXPECT_NE(run.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << run.err;
}

TEST(RecordDisk, AFileThatCanGrowNoFurtherKeepsItsWholeRows) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  OrphyProcess process(Launch{
      {"record", "--port", box.link(), "--channels", "A0", "--every", "0.112", "--samples", "100", "-o", csv},
      {},
      false,
      "ulimit -f 2; "});  // 1024 bytes (512-byte blocks): the file limit cuts a row in the middle
  const Ended run = process.wait(20);
  EXPECT_EQ(run.exit_code, 3) << run.describe();
  EXPECT_NE(run.err.find("cannot write " + csv + ": File too large"), std::string::npos) << run.err;
  const std::string text = read_file(csv);
  EXPECT_LE(text.size(), 1024u);
  expect_whole_rows(text, 4);
  EXPECT_GE(lines_of(text).size(), 10u);
}

TEST(RecordDisk, AFullFileSystemKeepsItsWholeRows) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string mounted = folder.file("tiny");
  ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
  if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=4k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string csv = mounted + "/run.csv";
  const Ended run =
      run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.112", "--samples", "200", "-o", csv},
                40);
  const std::string text = read_file(csv);
  umount2(mounted.c_str(), MNT_DETACH);
  EXPECT_EQ(run.exit_code, 3) << run.describe();
  EXPECT_NE(run.err.find("cannot write " + csv + ": No space left on device"), std::string::npos) << run.err;
  expect_whole_rows(text, 4);
  EXPECT_GE(lines_of(text).size(), 40u);
}

}  // namespace
}  // namespace orphy::command_tests
