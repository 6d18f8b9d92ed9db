/*
 * Checks how program output is gathered and passed on. Output to a file goes out in blocks of 128
 * bytes and the rest at finish(), while a console gets its text at each line end. After a failed
 * write nothing more is tried. Each test builds its fake before it asks for active_console(),
 * because the writes it then checks are those of the fake.
 */
#include "cli/run_output.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/cli/fake_console.h"

namespace orphy {
namespace {

using testing::FakeConsole;

// With its line end this makes 52 bytes, so two lines (104) fit into a block and the third (156)
// overflows it.
const std::string fifty(50, 'x');

TEST(RunOutputToFile, HoldsOutputIn128ByteBlocks) {
  FakeConsole file(false);
  RunOutput output(active_console());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(output.write_line(fifty));
  ASSERT_EQ(file.writes().size(), 1u);
  EXPECT_EQ(file.writes()[0].size(), RunOutput::buffer_size);
  output.finish();
  // The second write carries the 28 bytes left over from 156 - 128.
  ASSERT_EQ(file.writes().size(), 2u);
  EXPECT_EQ(file.text(), fifty + "\r\n" + fifty + "\r\n" + fifty + "\r\n");
}

TEST(RunOutputToFile, ShortOutputWaitsForTheEnd) {
  FakeConsole file(false);
  RunOutput output(active_console());
  ASSERT_TRUE(output.write_line("-777"));
  EXPECT_TRUE(file.writes().empty());
  output.finish();
  EXPECT_EQ(file.writes(), std::vector<std::string>{"-777\r\n"});
}

TEST(RunOutputToConsole, WritesEachLineAtItsEnd) {
  FakeConsole console(true);
  RunOutput output(active_console());
  ASSERT_TRUE(output.put("Exception x.\n"));
  EXPECT_TRUE(console.writes().empty()) << "a lone line feed is no line end";
  ASSERT_TRUE(output.write_line("message."));
  ASSERT_TRUE(output.write_line("-777"));
  // The first text had no "\r\n", so it was held and went out together with the line after it.
  EXPECT_EQ(console.writes(), (std::vector<std::string>{"Exception x.\nmessage.\r\n", "-777\r\n"}));
  output.finish();
  EXPECT_EQ(console.writes().size(), 2u) << "nothing was left to write at the end";
}

TEST(RunOutputFailure, AFailedWriteStopsAllLaterOutput) {
  for (const bool character_device : {true, false}) {
    SCOPED_TRACE(character_device ? "console" : "file");
    FakeConsole console(character_device);
    console.fail_from_write(0);
    RunOutput output(active_console());
    bool ok = true;
    // A console fails at the first line, a file at the third, when the block fills; four rounds
    // are enough for both.
    for (int i = 0; i < 4 && ok; ++i) ok = output.write_line(fifty);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(output.failed());
    EXPECT_FALSE(output.write_line("more"));
    output.finish();
    // The refused line and finish() must not reach the console again, so the count stays at the
    // one failed attempt.
    EXPECT_EQ(console.attempts(), 1u);
    EXPECT_TRUE(console.writes().empty());
  }
}

TEST(RunOutputFailure, FailureOfTheLastWriteIsTold) {
  FakeConsole file(false);
  file.fail_from_write(0);
  RunOutput output(active_console());
  // Succeeds because six bytes are just held; the failure can show no earlier than finish().
  ASSERT_TRUE(output.write_line("-777"));
  EXPECT_FALSE(output.finish());
  EXPECT_EQ(file.attempts(), 1u);
  EXPECT_TRUE(file.writes().empty());
}

}  // namespace
}  // namespace orphy
