/*
 * Collects bytes in a fixed buffer and writes them out when it fills, at each line end on a
 * character device, and at finish. A failed write is remembered and blocks later ones.
 */
#include "cli/run_output.h"

namespace orphy {

RunOutput::RunOutput(const ConsoleBackend& console)
    : console_(console), line_by_line_(console.is_character_device()) {}

bool RunOutput::put(std::string_view bytes) {
  for (const char byte : bytes) {
    if (failed_) return false;
    buffer_[held_++] = byte;
    if (held_ == buffer_.size() && !flush()) return false;
  }
  return !failed_;
}

bool RunOutput::end_line() {
  if (!put("\r\n")) return false;
  return !line_by_line_ || flush();
}

bool RunOutput::finish() { return flush(); }

bool RunOutput::flush() {
  if (failed_) return false;
  if (held_ == 0) return true;
  const std::string_view block(buffer_.data(), held_);
  // Emptied before the write, so a failed block is not kept for another try.
  held_ = 0;
  failed_ = !console_.write(block);
  return !failed_;
}

}  // namespace orphy
