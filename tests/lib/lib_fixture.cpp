/*
 * Turns the library's C calls into strings and scoped objects for the tests. OpenBox starts a box,
 * opens a session on its link only if the box is ready, and keeps both outcomes, so that problem()
 * can tell a box that did not start from an open that failed.
 */
#include "tests/lib/lib_fixture.h"

#include <chrono>
#include <thread>

namespace orphy::lib_tests {

std::string last_error() {
  // The call without a buffer returns the length without the terminator. One byte more makes room
  // for the NUL, which pop_back drops again.
  std::string text(orphy_last_error(nullptr, 0) + 1, '\0');
  orphy_last_error(text.data(), text.size());
  text.pop_back();
  return text;
}

std::string transcript_once_it_holds(const box_tests::RunningBox& box, const std::string& wanted) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::string transcript = box.transcript();
  while (transcript.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    transcript = box.transcript();
  }
  return transcript;
}

OpenBox::OpenBox(std::vector<std::string> options) : box_(std::move(options)) {
  if (box_.ready()) opened_ = orphy_open(box_.link().c_str(), &session_);
}

OpenBox::~OpenBox() {
  // This body runs before box_ is destroyed, so the session closes while its box still exists.
  if (session_ != nullptr) orphy_close(session_);
}

std::string OpenBox::problem() const {
  if (!box_.ready()) return "orphy-box: " + box_.why_not_ready();
  // The words are fetched now, not when the open failed, so another library call in this thread in
  // between would replace them.
  if (opened_ != ORPHY_OK) return std::string("orphy_open: ") + orphy_status_text(opened_) + ": " + last_error();
  return {};
}

}  // namespace orphy::lib_tests
