/*
 * Checks that the program's name comes from the running file, not from the path passed in.
 */
#include "cli/process_facts.h"

#include <gtest/gtest.h>

namespace orphy {
namespace {

TEST(ProgramFileName, IsTheRunningFilesNameWithoutDirectory) {
  EXPECT_EQ(program_file_name("/somewhere/else/not_this_one"), ORPHY_TEST_PROGRAM_FILE);
}

}  // namespace
}  // namespace orphy
