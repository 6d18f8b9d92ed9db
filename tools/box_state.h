// What the set commands have done to the box: the analog level (as the text
// the XSA carried) and the six binary outputs.
#pragma once

#include <array>
#include <string>

#include "tools/box_commands.h"

namespace orphy::box {

struct BoxState {
  std::string level;
  std::array<bool, 6> outputs{};

  // True when the command was a set command (whatever it changed).
  bool apply(const BoxCommand& command);
  // Output n as "1" or "0"; nothing for a character that names no output.
  const char* output_text(char channel) const;
  // "level=<text>\nbits=<outputs 0..5>\n"
  std::string text() const;
};

// Rewrites the file whole (through a temporary file and a rename, so that a
// reader never sees half of it). False when it could not.
bool write_state_file(const std::string& path, const BoxState& state);

}  // namespace orphy::box
