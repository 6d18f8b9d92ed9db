// Standard output for unit tests: records every write, can pretend to be a
// console (character device) or a file, and can start refusing writes.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orphy::testing {

class FakeConsole {
 public:
  explicit FakeConsole(bool character_device = false);
  ~FakeConsole();
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  // Write calls number `index` (0-based) and later are refused.
  void fail_from_write(std::size_t index) { first_failing_write_ = index; }
  // Called at each write attempt, before it is accepted or refused.
  std::function<void()> on_write;

  std::string text() const;  // every accepted byte, in order
  const std::vector<std::string>& writes() const { return writes_; }  // accepted ones
  std::size_t attempts() const { return attempts_; }

  static FakeConsole& current();
  bool is_character_device() const { return character_device_; }
  bool write(std::string_view bytes);

 private:
  bool character_device_;
  std::size_t first_failing_write_ = std::numeric_limits<std::size_t>::max();
  std::size_t attempts_ = 0;
  std::vector<std::string> writes_;
};

}  // namespace orphy::testing
