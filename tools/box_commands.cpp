#include "tools/box_commands.h"

#include <array>
#include <utility>

namespace orphy::box {

BoxCommand classify_command(std::string_view line) {
  BoxCommand command;
  command.line = std::string(line);
  // Commands naming one channel: the prefix and exactly one character.
  constexpr std::array<std::pair<std::string_view, CommandKind>, 4> channel_commands{{
      {"XEA ", CommandKind::read_analog},
      {"XEBIT ", CommandKind::read_binary},
      {"XSBIT ", CommandKind::set_output},
      {"XRBIT ", CommandKind::clear_output},
  }};
  for (const auto& [prefix, kind] : channel_commands) {
    if (line.size() == prefix.size() + 1 && line.starts_with(prefix)) {
      command.kind = kind;
      command.channel = line.back();
      return command;
    }
  }
  if (line.starts_with("XSA ")) {
    command.kind = CommandKind::set_level;
    command.level = std::string(line.substr(4));
  }
  return command;
}

std::vector<std::string> CommandSplitter::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  for (const char c : bytes) {
    if (c == '\r') {
      lines.push_back(std::move(partial_));
      partial_.clear();
    } else if (c == '\n' && partial_.empty()) {
      // A terminal program that ends lines with CR LF: the LF starts nothing.
    } else {
      partial_ += c;
    }
  }
  return lines;
}

}  // namespace orphy::box
