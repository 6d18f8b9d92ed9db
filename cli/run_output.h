// The output of one run: a line at a time on a console, 128-byte blocks
// otherwise. The first write that fails ends the run; nothing is written
// after it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "cli/console.h"

namespace orphy {

class RunOutput {
 public:
  static constexpr std::size_t buffer_size = 128;

  explicit RunOutput(const ConsoleBackend& console);
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // Each returns false once a write has failed: the run must end now.
  bool put(std::string_view bytes);
  bool end_line();  // CR LF; on a console the line goes out here
  bool write_line(std::string_view text) { return put(text) && end_line(); }

  // The end of the run: what is still held goes out. False when that write
  // fails: the run's output is lost, so the run must not end as a success.
  bool finish();

  bool failed() const { return failed_; }

 private:
  bool flush();

  const ConsoleBackend& console_;
  const bool line_by_line_;
  std::array<char, buffer_size> buffer_{};
  std::size_t held_ = 0;
  bool failed_ = false;
};

}  // namespace orphy
