// `orphy record` when things go wrong: the cable pulled and put back, a
// port that never returns, SIGINT and SIGTERM, kill -9, a full disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  // Moves on by one character, so overlapping matches count too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// Every line whole: it ends with LF and has the header's cell count.
void expect_whole_rows(const std::string& text, std::size_t cells) {
  // Guards back() below, which needs a character. A failed ASSERT leaves this function only; the
  // calling test goes on.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a partial row at the end";
  for (const std::string& line : lines_of(text)) EXPECT_EQ(cells_of(line).size(), cells) << line;
}

// The cable is pulled once the first row is in the file, so the case holds
// however long the program took to start (seconds under wine64).
constexpr int pull_cable = SIGUSR2;

TEST(RecordCable, PulledGivesEmptyCellsAndOneMessageAndTheRecordingResumesWhenItIsBack) {
  RunningBox box({"--analog", "0=128", "--unplug-on-signal", "--replug-after", "1200"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  OrphyProcess process(
      launch_of({"record", "--port", box.link(), "--channels", "A0", "--every", "0.25", "--for", "4s", "-o", csv}));
  // Two lines are the header and the first row, so at least one reading is in the file before the
  // cable goes.
  ASSERT_TRUE(wait_for_lines(csv, 2, 30.0)) << process.err_so_far();
  box.signal(pull_cable);
  const Ended run = process.wait(30.0);
  // The recording ran its course but has missing samples. The tests here expect 4 for that, 3 when
  // an output cannot be written and 2 when an existing file is refused.
  EXPECT_EQ(run.exit_code, 4) << run.describe();
  const std::string text = read_file(csv);
  const std::vector<std::string> lines = lines_of(text);
  // The schedule goes on through the gap: each of the 16 ticks a row, or a
  // tick a loaded machine skipped, said in the next row and the summary.
  std::vector<unsigned long> ticks;
  std::vector<bool> has_value;
  unsigned long tick = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> cells = cells_of(lines[k]);
    ASSERT_EQ(cells.size(), 4u) << lines[k];
    // tick is the number of the tick this row belongs to. After rows for ticks 0 and 1 it is 2; if
    // the next row says one tick was skipped it becomes 3, and the elapsed cell must read 0.75. A
    // tick lost without a word would put every later row off by 0.25 s.
    tick += skipped_in(cells[3]);
    EXPECT_NEAR(std::stod(cells[0]), 0.25 * static_cast<double>(tick), 1e-9) << lines[k];
    ticks.push_back(tick++);
    has_value.push_back(!cells[2].empty());
    if (cells[2].empty()) {
      EXPECT_NE(cells[3].find("A0: port lost"), std::string::npos) << lines[k];
    } else {
      // 128 of 255 steps of 5 V. Compared as text, so a change in the number of digits written
      // fails as well.
      EXPECT_EQ(cells[2], "2.5098039215686274");
    }
  }
  const std::size_t rows = lines.size() - 1;
  const std::size_t said = run.err.find(std::to_string(rows) + " samples every 0.25 s to " + csv + "; ticks skipped: ");
  ASSERT_NE(said, std::string::npos) << run.err;
  // The search starts at the summary found above, and 15 is the length of "ticks skipped: "; stoul
  // stops at the first character after the digits.
  const unsigned long skipped = std::stoul(run.err.substr(run.err.find("ticks skipped: ", said) + 15));
  // 4 s at 0.25 s make 16 ticks, and each must be accounted for as a row or as skipped.
  EXPECT_EQ(rows + skipped, 16u) << text << run.err;
  EXPECT_LE(skipped, 2u) << text << run.err;
  // Can be less than 16: ticks skipped after the last row have no later row to report them and
  // show only in the summary.
  EXPECT_LE(tick, 16u) << text;
  // Values, one gap, values again. The cable stays out 1.2 s (at least 4
  // ticks of 0.25 s) and the port is reopened within 0.5 s of its return.
  const auto first_gap = std::find(has_value.begin(), has_value.end(), false);
  ASSERT_NE(first_gap, has_value.end()) << "no gap";
  const auto after_gap = std::find(first_gap, has_value.end(), true);
  ASSERT_NE(after_gap, has_value.end()) << "the recording never resumed";
  // has_value and ticks grow together, one entry a row, so a position in one is a position in the
  // other. Measuring the gap in ticks and not in rows keeps it right when rows inside it were
  // skipped.
  const auto tick_of = [&](std::vector<bool>::const_iterator at) { return ticks[at - has_value.cbegin()]; };
  EXPECT_GE(first_gap - has_value.begin(), 1) << "no reading before the pull";
  EXPECT_GE(tick_of(after_gap) - tick_of(first_gap), 4u) << "a gap shorter than the cable was out\n" << text;
  // 1.2 s out and 0.5 s until the next try are 1.7 s, or 6.8 ticks, so the first value is due by
  // the seventh; 8 leaves one to spare.
  EXPECT_LE(tick_of(after_gap) - tick_of(first_gap), 8u) << "the port was not reopened soon after it came back\n"
                                                         << text;
  EXPECT_EQ(std::find(after_gap, has_value.end(), false), has_value.end()) << "a second gap";
  // One message for each change of state, however many rows the gap has.
  EXPECT_EQ(count(run.err, "readings missing"), 1u) << run.err;
  EXPECT_EQ(count(run.err, "readings back"), 1u) << run.err;
  EXPECT_NE(run.err.find("trying to reopen the port every 0.5 s"), std::string::npos);
}

// Without --replug-after the box stays away, so the recording has to end by its sample count and
// not by the port's return.
TEST(RecordCable, APortThatNeverComesBackLetsTheRecordingRunItsCourseAndCountsWhatIsMissing) {
  RunningBox box({"--analog", "0=128", "--unplug-on-signal"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  OrphyProcess process(
      launch_of({"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--samples", "12", "-o", csv}));
  ASSERT_TRUE(wait_for_lines(csv, 2, 30.0)) << process.err_so_far();
  box.signal(pull_cable);
  const Ended run = process.wait(30.0);
  EXPECT_EQ(run.exit_code, 4) << run.describe();
  const std::vector<std::string> lines = lines_of(read_file(csv));
  // Each of the 12 ticks a row, or skipped by a loaded machine and counted.
  const std::size_t rows = lines.size() - 1;
  // Must hold before the subtraction below, which is unsigned and would wrap round.
  ASSERT_LE(rows, 12u);
  ASSERT_GE(rows, 10u) << read_file(csv);
  const std::size_t skipped = 12 - rows;
  std::size_t empty = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) empty += cells_of(lines[k])[2].empty() ? 1 : 0;
  // Leaves room for up to four ticks with a value, as some may pass between the first row and the
  // pull. A skipped tick has no row to be empty, so with one skipped 7 empty rows are enough.
  EXPECT_GE(empty, 8u - skipped);
  // Both kinds of loss add up: 10 empty rows and 1 skipped tick must read "11 of 12 samples
  // missing (10 rows with empty cells, 1 ticks skipped)".
  EXPECT_NE(run.err.find(std::to_string(empty + skipped) + " of 12 samples missing (" + std::to_string(empty) +
                         " rows with empty cells, " + std::to_string(skipped) + " ticks skipped)"),
            std::string::npos)
      << run.err;
}

struct MisbehaviourCase {
  const char* mode;
  const char* status;  // the status cell of every row
};

class RecordMisbehavingBox : public ::testing::TestWithParam<MisbehaviourCase> {};

// Bad replies must not turn into numbers: both value cells stay empty and the status cell says
// why, for both channels at once.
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
  // The time cell is compared with itself, as it cannot be known beforehand. The status holds a
  // comma, so the row has five cells only because cells_of honours quotes.
  for (std::size_t k = 1; k < 3; ++k)
    EXPECT_EQ(cells_of(lines[k]), (std::vector<std::string>{k == 1 ? "0.0" : "1.5", cells_of(lines[k])[1], "", "",
                                                           GetParam().status}))
        << lines[k];
  // Two bad rows in succession, yet a single message.
  EXPECT_EQ(count(run.err, "readings missing"), 1u) << run.err;
  EXPECT_NE(run.err.find(std::string("(") + GetParam().status + ")"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordMisbehavingBox,
                         ::testing::Values(MisbehaviourCase{"silent", "A0, B1: box silent"},
                                           MisbehaviourCase{"garbage", "A0, B1: reply not a number"},
                                           MisbehaviourCase{"no-cr", "A0, B1: box silent"}),
                         [](const auto& info) {
                           std::string name = info.param.mode;
                           // Test names may hold only letters, digits and underscores, so "no-cr"
                           // becomes "nocr".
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
  // The header and three rows. With --for 1h nothing but the signal can end the recording within
  // the test's time.
  ASSERT_TRUE(wait_for_lines(csv, 4, 10.0));
  process.signal(GetParam());
  const Ended run = process.wait(3.0);
  // Being stopped by the user is a normal end: an exit code of 0, and not death by the signal,
  // which would leave exit_code at -1.
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const std::string text = read_file(csv);
  expect_whole_rows(text, 5);
  const std::size_t rows = lines_of(text).size() - 1;
  // The summary must agree with the rows really in the file, including the one being finished when
  // the signal came.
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
  // SIGKILL cannot be caught, so the program has no chance to flush or tidy up: what the file
  // holds now is what had already been written to it.
  process.signal(SIGKILL);
  const Ended run = process.wait(3.0);
  EXPECT_EQ(run.signal, SIGKILL);
  const std::string text = read_file(csv);
  expect_whole_rows(text, 4);
  const std::vector<std::string> lines = lines_of(text);
  // The eight lines seen before the kill must still be there.
  ASSERT_GE(lines.size(), 8u);
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(cells_of(lines[k])[2], "2.5098039215686274");
}

// /dev/full opens like any file but fails every write with "No space left on device", so this
// needs no small disk and no privileges.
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
  // Going past the limit raises SIGXFSZ, which by default ends the process. An exit code of 3
  // shows that the program lived through it and reported the failed write itself.
  EXPECT_EQ(run.exit_code, 3) << run.describe();
  EXPECT_NE(run.err.find("cannot write " + csv + ": File too large"), std::string::npos) << run.err;
  const std::string text = read_file(csv);
  EXPECT_LE(text.size(), 1024u);
  // The limit falls inside a row, so this passes only if the piece already written was taken back.
  expect_whole_rows(text, 4);
  EXPECT_GE(lines_of(text).size(), 10u);
}

TEST(RecordDisk, AFullFileSystemKeepsItsWholeRows) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string mounted = folder.file("tiny");
  ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
  // Mounting needs privileges that an ordinary user lacks; then the case is skipped, not failed.
  if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=4k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string csv = mounted + "/run.csv";
  // 200 samples at 0.112 s would take 22.4 s, longer than run_orphy's default of 20, hence the
  // limit of 40.
  const Ended run =
      run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.112", "--samples", "200", "-o", csv},
                40);
  // Read before the unmount, since the contents of a tmpfs vanish with it. Unmounting before the
  // checks leaves TempFolder only an empty folder to remove.
  const std::string text = read_file(csv);
  umount2(mounted.c_str(), MNT_DETACH);
  EXPECT_EQ(run.exit_code, 3) << run.describe();
  EXPECT_NE(run.err.find("cannot write " + csv + ": No space left on device"), std::string::npos) << run.err;
  expect_whole_rows(text, 4);
  EXPECT_GE(lines_of(text).size(), 40u);
}

// A small place for the rows: a tmpfs of `capacity` bytes, or a file size
// limit of as many (ulimit -f counts 512-byte blocks).
enum class Limit { tmpfs, ulimit };

// How a user points the rows at a file, as the shell does it.
struct FullOutputCase {
  const char* name;
  Limit limit;
  const char* redirect;  // the shell's redirections, PATH for the file; "" for -o
  bool earlier_rows;     // the file holds an earlier run's rows
};

// Together with the capacity of 12288 bytes used below, this leaves 2288 bytes for the new rows.
constexpr std::size_t earlier_size = 10000;

std::string earlier_rows() {
  std::string text = "elapsed (s),time,A0 (V),status\n";
  for (int k = 0; text.size() < earlier_size; ++k) text += std::to_string(k) + ".0,2026-12-14T10:00:00.000+00:00,1.5,\n";
  // Cuts the text to exactly earlier_size, most likely inside a row; the last byte is then made an
  // LF so that the new run begins on a line of its own.
  text.resize(earlier_size);
  text.back() = '\n';
  return text;
}

class RecordFullOutput : public ::testing::TestWithParam<FullOutputCase> {};

// Fills a small place through each kind of output and checks three things: the earlier bytes are
// unchanged, the file is nearly full, and the new rows are whole and without an unreported hole.
TEST_P(RecordFullOutput, LosesNoEarlierByteAndNoWholeRow) {
  const FullOutputCase& c = GetParam();
  // Room for about 40 rows after the earlier ones, or 70 in a fresh file.
  const std::size_t capacity = c.earlier_rows ? 12288 : 4096;
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  std::string place = folder.path();
  std::string prefix;
  if (c.limit == Limit::tmpfs) {
    place = folder.file("small");
    ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
    if (mount("tmpfs", place.c_str(), "tmpfs", 0, ("size=" + std::to_string(capacity)).c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  } else {
    // Divides evenly: 12288 bytes are 24 blocks and 4096 are 8.
    prefix = "ulimit -f " + std::to_string(capacity / 512) + "; ";
  }
  const std::string path = place + "/runs.csv";
  const std::string before = c.earlier_rows ? earlier_rows() : "";
  // Written by the test itself, outside the limit, which applies only to the shell that starts the
  // program. It has to follow the mount, which would otherwise hide the file.
  if (c.earlier_rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);
  }
  // 400 samples are far more than fit, so the recording ends by the full place and not by its
  // count.
  std::vector<std::string> args{"record", "--port", box.link(), "--channels", "A0", "--every", "0.12", "--samples", "400"};
  const std::string redirect = c.redirect;
  const bool messages_in_file = redirect.find("2>&1") != std::string::npos;
  if (redirect.empty()) {
    args.push_back("-o");
    args.push_back(path);
  } else {
    const std::size_t at = redirect.find("PATH");
    // An exec with redirections alone changes the shell's own descriptors, which the program then
    // inherits. ">>PATH 2>&1" becomes exec >>'.../runs.csv' 2>&1; with 4 as the length of PATH. It
    // follows any ulimit already in the prefix.
    prefix += "exec " + redirect.substr(0, at) + "'" + path + "'" + redirect.substr(at + 4) + "; ";
  }
  OrphyProcess process(Launch{args, {}, false, prefix});
  const Ended run = process.wait(120);
  const std::string text = read_file(path);
  if (c.limit == Limit::tmpfs) umount2(place.c_str(), MNT_DETACH);

  EXPECT_EQ(run.exit_code, 3) << run.describe();
  // The scan below starts at before.size(), so it makes sense only when the earlier bytes are
  // intact.
  ASSERT_EQ(text.substr(0, before.size()), before) << "earlier rows were cut";
  // Within one row of full: no row that was written is gone.
  EXPECT_GE(text.size() + 128, capacity) << text.size() << " bytes";
  EXPECT_LE(text.size(), capacity);
  bool header = false;
  unsigned long next_tick = 0;
  std::size_t rows = 0;
  // Walks by hand instead of using lines_of, which does not tell a last line without its LF from a
  // whole one.
  for (std::size_t at = before.size(); at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      // Only a message of its own may be cut short by the full disk.
      const std::string piece = text.substr(at);
      // Either the piece goes beyond the prefix, as "orphy: cann", or it ends within it, as "orp".
      // The start of a row, such as "4.8,2026", matches neither and fails.
      EXPECT_TRUE(piece.starts_with("orphy: ") || std::string("orphy: ").starts_with(piece)) << "cut short: " << piece;
      break;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // With 2>&1 the program's messages stand among the rows and are no rows themselves.
    if (line.starts_with("orphy: ")) continue;
    if (!header) {
      EXPECT_EQ(line, "elapsed (s),time,A0 (V),status");
      header = true;
      continue;
    }
    const std::vector<std::string> cells = cells_of(line);
    ASSERT_EQ(cells.size(), 4u) << "not a whole row: " << line;
    EXPECT_EQ(cells[2], "2.5098039215686274") << line;
    // next_tick is the tick this row should have. After ticks 0 and 1, a row that says two were
    // skipped must stand at 4 x 0.12 = 0.48 s; a row lost without notice shows as a wrong elapsed
    // time.
    next_tick += skipped_in(cells[3]);
    EXPECT_NEAR(std::stod(cells[0]), 0.12 * static_cast<double>(next_tick), 1e-9) << "a row before it is gone: " << line;
    ++next_tick;
    ++rows;
  }
  // Keeps the loop above from passing on a file with hardly any rows.
  EXPECT_GT(rows, 20u);
  // Beside the rows, the message has room only for what the row taken back freed.
  if (!messages_in_file) {
    // Checked only when messages go to a file of their own; in the shared file the message may be
    // cut.
    EXPECT_NE(run.err.find("orphy: cannot write "), std::string::npos) << run.err;
  }
}

// The same four ways of output under each of the two limits, as a full disk and a file size limit
// fail with different errors.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RecordFullOutput,
    ::testing::Values(FullOutputCase{"TmpfsFreshFile", Limit::tmpfs, "", false},
                      FullOutputCase{"TmpfsAppendedToEarlierRows", Limit::tmpfs, ">>PATH", true},
                      FullOutputCase{"TmpfsStdoutAndMessages", Limit::tmpfs, ">PATH 2>&1", false},
                      FullOutputCase{"TmpfsAppendedToEarlierRowsWithMessages", Limit::tmpfs, ">>PATH 2>&1", true},
                      FullOutputCase{"UlimitFreshFile", Limit::ulimit, "", false},
                      FullOutputCase{"UlimitAppendedToEarlierRows", Limit::ulimit, ">>PATH", true},
                      FullOutputCase{"UlimitStdoutAndMessages", Limit::ulimit, ">PATH 2>&1", false},
                      FullOutputCase{"UlimitAppendedToEarlierRowsWithMessages", Limit::ulimit, ">>PATH 2>&1", true}),
    [](const auto& info) { return std::string(info.param.name); });

void write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified; sorting lets the tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RecordOutput, AFileThatHoldsDataIsRefusedWithoutOverwriteAndNothingIsSent) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("yesterday.csv");
  write_text(csv, "yesterday's experiment\n");
  const std::vector<std::string> args{"record", "--port", box.link(), "--channels", "A0", "--every", "0.2",
                                      "--samples", "2", "-o", csv};
  const Ended refused = run_orphy(args);
  EXPECT_EQ(refused.exit_code, 2) << refused.describe();
  // The text written above is 22 characters and an LF, hence 23 bytes. Comparing all of standard
  // error also shows that nothing else was said.
  EXPECT_EQ(refused.err, "orphy: " + csv + " already holds 23 bytes; give --overwrite to replace it\n");
  EXPECT_EQ(read_file(csv), "yesterday's experiment\n");
  // The refusal has to come before the first byte to the box.
  EXPECT_EQ(box.transcript(), "") << "something was sent";

  std::vector<std::string> replacing = args;
  replacing.push_back("--overwrite");
  const Ended replaced = run_orphy(replacing);
  ASSERT_EQ(replaced.exit_code, 0) << replaced.describe();
  // The header and two rows.
  EXPECT_EQ(lines_of(read_file(csv)).size(), 3u);
  EXPECT_EQ(read_file(csv).find("yesterday"), std::string::npos);
}

TEST(RecordOutput, AnEarlierPlotStaysUntilTheNewOneIsWholeAndNothingIsLeftBeside) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string svg = folder.file("run.svg");
  write_text(svg, "<svg>the earlier plot</svg>");
  // The recording fails (its output is full): the earlier plot is untouched.
  const Ended failed = run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--samples",
                                  "2", "-o", "/dev/full", "--plot", svg});
  EXPECT_EQ(failed.exit_code, 3) << failed.describe();
  EXPECT_EQ(read_file(svg), "<svg>the earlier plot</svg>");
  // A half-made plot left in the folder under any name would show up here.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"run.svg"});
  // It succeeds: the plot is replaced whole, readable as any file the user makes.
  const Ended done = run_orphy({"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--samples", "2",
                                "-o", folder.file("run.csv"), "--plot", svg});
  ASSERT_EQ(done.exit_code, 0) << done.describe();
  // The earlier plot has no polyline, so finding one proves the file was replaced.
  EXPECT_NE(read_file(svg).find("<polyline"), std::string::npos);
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"run.csv", "run.svg"}));
  struct stat facts {};
  ASSERT_EQ(stat(svg.c_str(), &facts), 0);
  // 0044 are the read bits of group and others. A file made by mkstemp has mode 0600 and would
  // fail here unless its mode is widened.
  EXPECT_EQ(facts.st_mode & 0044, 0044u) << "the plot is readable by the user only";
}

TEST(RecordOutput, ACopyForThePlotThatFailsEndsThatCopyNotTheRecording) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string small = folder.file("small");
  ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const std::string svg = folder.file("run.svg");
  write_text(svg, "<svg>the earlier plot</svg>");
  // The copy's folder fills after about 60 rows; the recording takes 100.
  OrphyProcess process(Launch{{"record", "--port", box.link(), "--channels", "A0", "--every", "0.112", "--samples",
                               "100", "--plot", svg},
                              {"TMPDIR=" + small},
                              false,
                              {}});
  const Ended run = process.wait(60);
  umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(run.exit_code, 3) << run.describe();
  // Ran its course: every tick either a row or skipped (a busy machine), none cut off.
  const std::size_t rows = lines_of(run.out).size() - 1;
  // Past the point where the copy's folder is full, so rows kept coming after the copy had failed.
  EXPECT_GT(rows, 70u);
  EXPECT_NE(run.err.find(std::to_string(rows) + " samples every 0.112 s to standard output; ticks skipped: " +
                         std::to_string(100 - rows) + ";"),
            std::string::npos)
      << run.err;
  // Said once, though many rows follow that the copy can no longer take.
  EXPECT_EQ(count(run.err, "the copy kept for the plot ends here, the recording goes on"), 1u) << run.err;
  EXPECT_NE(run.err.find("no plot drawn: the copy of the rows kept for it is incomplete; " + svg + " is unchanged"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_file(svg), "<svg>the earlier plot</svg>");
}

}  // namespace
}  // namespace orphy::command_tests
