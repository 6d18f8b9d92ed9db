#include "cli/command_line.h"

namespace orphy {

namespace {

// Every control character counts as a blank, as the space does.
bool is_separator(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  const std::size_t end = line.size();
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (;;) {
    // A "" pair where a piece would begin is skipped like a blank, so an
    // empty argument cannot be given.
    for (;;) {
      while (at < end && is_separator(line[at])) ++at;
      if (at + 1 < end && line[at] == '"' && line[at + 1] == '"') {
        at += 2;
      } else {
        break;
      }
    }
    if (at >= end) break;
    std::string piece;
    while (at < end && !is_separator(line[at])) {
      if (line[at] != '"') {
        piece += line[at++];
        continue;
      }
      ++at;
      while (at < end && line[at] != '"') piece += line[at++];
      if (at < end) ++at;  // the closing quote; an unterminated one runs to the end
    }
    pieces.push_back(std::move(piece));
  }
  if (!pieces.empty()) pieces.erase(pieces.begin());  // the program name
  return pieces;
}

std::vector<std::string> arguments_from_argv(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

std::string upper_case_word(std::string_view argument) {
  std::string word(argument);
  for (char& c : word) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

}  // namespace orphy
