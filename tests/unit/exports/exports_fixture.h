// Every exports test starts from the process's start state, on a scripted
// line with a fake clock (the build identity of the tests is port 2), and
// captures the lines the device writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_line.h"

namespace orphy::exports_test {

// Start state and captured device lines, without a line of its own.
class ExportsState : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static const std::string& device_lines();
};

class ExportsTest : public ExportsState {
 protected:
  // The box answers the next read command with `text` and a CR: after the
  // 0.1 s pause and drain of ead and eb, before the 0.2 s look of ea.
  void box_answers(const std::string& text) { line.arrive(text + "\r", reply_delay_seconds); }

  static constexpr double reply_delay_seconds = 0.15;

  orphy::testing::FakeLine line;
};

// A reply whose number is beyond the largest double: 1 and 309 zeros.
std::string reply_beyond_double();

}  // namespace orphy::exports_test
