// One whole run of the program, from opening the port to the exit code.
#pragma once

#include <string>
#include <vector>

namespace orphy {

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
