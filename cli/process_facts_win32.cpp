#include <windows.h>

#include <array>
#include <string_view>

#include "cli/command_line.h"
#include "cli/process_facts.h"

namespace orphy {

std::vector<std::string> command_line_arguments(int, const char* const*) {
  // The C runtime's argv follows other quoting rules; the program's own are
  // applied to the line as the system hands it over.
  return split_command_line(GetCommandLineA());
}

std::string program_file_name(const char* argv0) {
  std::array<char, MAX_PATH + 1> path{};
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), MAX_PATH);
  std::string_view name = length > 0 && length < MAX_PATH ? std::string_view(path.data(), length)
                                                          : std::string_view(argv0 != nullptr ? argv0 : "");
  const std::size_t separator = name.find_last_of("\\/:");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  return std::string(name);
}

char read_decimal_separator() {
  std::array<char, 8> text{};
  // The count includes the terminating NUL: 2 for a one-character separator.
  const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text.data(), static_cast<int>(text.size()));
  return length == 2 ? text[0] : '.';
}

}  // namespace orphy
