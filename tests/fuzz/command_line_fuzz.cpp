// The Windows command line, cut into arguments: any bytes, quotes anywhere,
// lines of thousands of characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/number_reading.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using orphy::split_command_line;

bool is_separator(char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; }

// Cutting at blanks alone: what a line without quotes must give.
std::vector<std::string> blank_separated(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (is_separator(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void check_upper_case_word(const std::string& argument) {
  const std::string word = orphy::upper_case_word(argument);
  FUZZ_CHECK(word.size() == argument.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = argument[i];
    FUZZ_CHECK(word[i] == (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  orphy::fuzz::current_input = input;
  const std::string_view line = input.substr(0, input.find('\0'));
  const bool quoted = line.find('"') != std::string_view::npos;

  const std::vector<std::string> arguments = split_command_line(input);

  std::size_t characters = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    characters += argument.size();
    FUZZ_CHECK(argument.find('"') == std::string::npos);
    FUZZ_CHECK(argument.find('\0') == std::string::npos);
    // Blanks inside an argument come from a quoted stretch only.
    if (!quoted) {
      for (const char c : argument) FUZZ_CHECK(!is_separator(c));
    }
    // An empty argument only from a quote left open at the very end.
    if (argument.empty()) FUZZ_CHECK(i + 1 == arguments.size() && line.ends_with('"'));
    check_upper_case_word(argument);
    for (const char separator : {'.', ','}) (void)orphy::read_number(argument, separator);
  }
  FUZZ_CHECK(characters <= line.size());

  if (!quoted) {
    std::vector<std::string> words = blank_separated(line);
    if (!words.empty()) words.erase(words.begin());
    FUZZ_CHECK(arguments == words);
  }

  // Quoting every argument again gives them back unchanged.
  std::vector<std::string> nonempty;
  std::string requoted = "program";
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    nonempty.push_back(argument);
    requoted += " \"" + argument + "\"";
  }
  FUZZ_CHECK(split_command_line(requoted) == nonempty);
  return 0;
}
