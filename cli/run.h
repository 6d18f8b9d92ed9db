// One whole run of the program, from opening the port to the exit code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orphy {

// The serial settings every run opens its port with.
inline constexpr std::string_view run_line_settings{"baud=9600 parity=n data=8 stop=1\0", 33};

struct RunInputs {
  std::vector<std::string> arguments;  // after the program name
  char decimal_separator = '.';        // read once at process start
  std::string module_name;             // the program file's own name, for reports
};

// Opens the build's port, reads the arguments, runs the matching command
// row, closes the port, prints the usage text when there was no argument.
// Returns the exit code: 0, or 1 after an error report or a failed write.
// Writes through the active console.
int run_command_line(const RunInputs& inputs);

}  // namespace orphy
