// The recording file's system calls, through the seam each system
// implements: the same cases on Linux and (in the win64 build) under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/output_file.h"
#include "app/side_files.h"

namespace orphy::app {
namespace {

namespace fs = std::filesystem;

// Runs the output_file and side_files calls against real files and checks sizes, offsets and
// contents afterwards. Each test gets a folder of its own, made in SetUp and removed in TearDown,
// and names its files through file(). Contents are written and read back with binary standard
// streams, independently of the calls under test, so that line ends stay as they are and byte
// counts hold on each system. Descriptors are plain ints, negative on failure, with the cause left
// in reason.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number together with the test's name keeps tests that run at the same time out of
    // each other's folders.
    folder_ = fs::temp_directory_path() / ("orphy-output-file-" + std::to_string(std::random_device()()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // With an error_code remove_all does not throw for a file system error, so a failed cleanup
    // does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }
  static std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path folder_;
};

TEST_F(OutputFileTest, OpensKeepingOrEmptyingWhatTheFileHeld) {
  const std::string path = file("rows.csv");
  write_text(path, "earlier\n");
  int reason = 0;
  int fd = output_file::open_for_rows(path, false, reason);
  ASSERT_GE(fd, 0) << output_file::reason_text(reason);
  // The 8 bytes of the earlier line are kept, yet the offset starts at 0 and not at the end.
  EXPECT_EQ(output_file::regular_size(fd), 8);
  EXPECT_EQ(output_file::position(fd), 0);
  ASSERT_TRUE(output_file::close_file(fd, reason));
  fd = output_file::open_for_rows(path, true, reason);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(output_file::regular_size(fd), 0);
  ASSERT_TRUE(output_file::close_file(fd, reason));
}

TEST_F(OutputFileTest, CuttingBackLeavesTheBytesBeforeAndTheOffsetWhereItWas) {
  const std::string path = file("rows.csv");
  int reason = 0;
  const int fd = output_file::open_for_rows(path, true, reason);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(output_file::write_once(fd, "head\nrow 1\n", 11, reason), 11);
  ASSERT_EQ(output_file::write_once(fd, "row 2 cut", 9, reason), 9);
  EXPECT_EQ(output_file::position(fd), 20);
  ASSERT_TRUE(output_file::cut_to(fd, 11));
  EXPECT_EQ(output_file::regular_size(fd), 11);
  // The offset stood at 11 + 9 = 20 before the cut. Without moving it back, the next write would
  // start beyond the new end and leave a hole of nine zero bytes.
  ASSERT_TRUE(output_file::move_to(fd, 11));
  ASSERT_EQ(output_file::write_once(fd, "row 2\n", 6, reason), 6);
  ASSERT_TRUE(output_file::close_file(fd, reason));
  EXPECT_EQ(bytes_of(path), "head\nrow 1\nrow 2\n");
}

TEST_F(OutputFileTest, HoldsDataOnlyForARegularFileWithBytes) {
  write_text(file("empty.csv"), "");
  write_text(file("full.csv"), "abc");
  struct Case {
    std::string path;
    bool holds;
  };
  for (const Case& c : {Case{file("empty.csv"), false}, Case{file("full.csv"), true}, Case{folder_.string(), false},
                        Case{file("missing.csv"), false}}) {
    // Starts at a value no file can have, so the check for 3 passes only if the call filled it in.
    long long size = -1;
    EXPECT_EQ(output_file::holds_data(c.path, size), c.holds) << c.path;
    if (c.holds) {
      EXPECT_EQ(size, 3);
    }
  }
}

TEST_F(OutputFileTest, AFolderThatIsMissingIsRefusedWithItsReason) {
  int reason = 0;
  EXPECT_LT(output_file::open_for_rows(file("no-such-folder/rows.csv"), false, reason), 0);
  EXPECT_EQ(output_file::reason_text(reason), "No such file or directory");
}

TEST_F(OutputFileTest, AUniqueFileIsNewEachTimeAndReplacesItsTarget) {
  int reason = 0;
  std::string first, second;
  const int a = side_files::make_unique_file(file("plot.svg.partial-"), first, reason);
  const int b = side_files::make_unique_file(file("plot.svg.partial-"), second, reason);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  // The name is the given prefix plus six characters that make it unique.
  EXPECT_EQ(first.size(), file("plot.svg.partial-").size() + 6);
  ASSERT_EQ(output_file::write_once(a, "<svg/>", 6, reason), 6);
  // Both are closed first, because Windows does not normally let an open file be renamed or
  // deleted.
  output_file::close_file(a, reason);
  output_file::close_file(b, reason);
  // The target already exists, so the replacement has to overwrite it rather than fail.
  write_text(file("plot.svg"), "earlier plot");
  ASSERT_TRUE(side_files::replace(first, file("plot.svg"), reason)) << output_file::reason_text(reason);
  EXPECT_EQ(bytes_of(file("plot.svg")), "<svg/>");
  EXPECT_FALSE(fs::exists(first));
  side_files::remove_file(second);
  EXPECT_FALSE(fs::exists(second));
}

}  // namespace
}  // namespace orphy::app
