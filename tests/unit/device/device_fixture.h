// Every device test starts from the process's start state, on a scripted
// line with a fake clock, and captures the lines the device writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_line.h"

namespace orphy::device_test {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What write_device_line received since the test began.
  static const std::string& device_lines();

  // The events after the last write: what was read once the command was out.
  std::vector<orphy::testing::FakeLine::Event> events_after_last_write() const;
  // Fake time of the last write since the test began.
  double last_write_at() const;

  orphy::testing::FakeLine line;
};

// head, then `count` times `c`, then tail: the long replies of the tests.
inline std::string repeated(std::string_view head, std::size_t count, char c, std::string_view tail = {}) {
  std::string text(head);
  text.append(count, c);
  text.append(tail);
  return text;
}

}  // namespace orphy::device_test
