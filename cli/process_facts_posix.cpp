#include <unistd.h>

#include <array>
#include <clocale>
#include <cstring>
#include <string_view>

#include "cli/command_line.h"
#include "cli/process_facts.h"

namespace orphy {

namespace {

std::string without_directory(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
  return arguments_from_argv(argc, argv);
}

std::string program_file_name(const char* argv0) {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length > 0) return without_directory(std::string_view(path.data(), static_cast<std::size_t>(length)));
  return without_directory(argv0 != nullptr ? argv0 : "");
}

char read_decimal_separator() {
  char separator = '.';
  // Only the numeric category: every other one of the user's locale would
  // add files to open and pages to map to each run, for nothing.
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && std::strlen(point) == 1) separator = point[0];
  }
  // Nothing else may follow the user's locale: texts and numbers elsewhere
  // are the program's own.
  std::setlocale(LC_ALL, "C");
  return separator;
}

}  // namespace orphy
