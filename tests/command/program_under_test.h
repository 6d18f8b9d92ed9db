// Which `orphy` the command tests run: this build's, or the win64 build's
// orphy.exe under wine64 when ORPHY_WINE_PROGRAM names it. The cases and
// what they expect are the same; under Wine a box's link is reached through
// a COM port of the prefix.
#pragma once

#include <string>
#include <vector>

namespace orphy::command_tests {

// True when the cases run against orphy.exe under Wine.
bool under_wine();

// What starts the program, before its arguments.
std::vector<std::string> program_command();

// The arguments and environment as the program under test takes them: a
// port that is a box's link becomes the Wine COM port leading to it.
std::vector<std::string> arguments_for_program(std::vector<std::string> args);
std::vector<std::string> environment_for_program(std::vector<std::string> variables);
// A box's link as the program names the port (in a request to its page).
std::string port_for_program(const std::string& link);

}  // namespace orphy::command_tests
