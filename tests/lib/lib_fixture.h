// liborphy as a host program meets it: the real library through its header,
// talking to a real orphy-box on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace orphy::lib_tests {

// The thread's last error as a string.
std::string last_error();

// Waits up to 3 s until the box's transcript holds `wanted` whole; returns
// the transcript as it then is.
std::string transcript_once_it_holds(const box_tests::RunningBox& box, const std::string& wanted);

// A box started with `options` and a session open on it.
class OpenBox {
 public:
  explicit OpenBox(std::vector<std::string> options = {});
  ~OpenBox();
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

  // Empty when the box is running and the session open; else why not.
  std::string problem() const;
  orphy_box* session() const { return session_; }
  box_tests::RunningBox& box() { return box_; }

 private:
  box_tests::RunningBox box_;
  orphy_box* session_ = nullptr;
  orphy_status opened_ = ORPHY_ERR_CLOSED;
};

}  // namespace orphy::lib_tests
