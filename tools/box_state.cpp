/*
 * Applies set commands to the box's level and outputs, and renders that state as text for a reader
 * or a state file.
 */
#include "tools/box_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace orphy::box {
namespace {

// Maps '0' to '5' onto 0 to 5; the -1 for any other character keeps callers from indexing outside
// the array.
int output_index(char channel) { return channel >= '0' && channel <= '5' ? channel - '0' : -1; }

}  // namespace

bool BoxState::apply(const BoxCommand& command) {
  switch (command.kind) {
    case CommandKind::set_level:
      level = command.level;
      return true;
    case CommandKind::set_output:
    case CommandKind::clear_output:
      // A channel that names no output changes nothing, yet the result is still true because the
      // kind alone decides it.
      if (const int index = output_index(command.channel); index >= 0)
        outputs[static_cast<std::size_t>(index)] = command.kind == CommandKind::set_output;
      return true;
    default:
      return false;
  }
}

const char* BoxState::output_text(char channel) const {
  const int index = output_index(channel);
  if (index < 0) return nullptr;
  return outputs[static_cast<std::size_t>(index)] ? "1" : "0";
}

std::string BoxState::text() const {
  std::string bits;
  for (const bool on : outputs) bits += on ? '1' : '0';
  return "level=" + level + "\nbits=" + bits + "\n";
}

bool write_state_file(const std::string& path, const BoxState& state) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string text = state.text();
  // A short write counts as failure, so a truncated text is never renamed over the previous file.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace orphy::box
