// What the front end asks of the process it runs in.
#pragma once

#include <string>
#include <vector>

namespace orphy {

// The arguments after the program name: on Windows cut from the whole
// command line, elsewhere as handed to main with the empty ones dropped.
std::vector<std::string> command_line_arguments(int argc, const char* const* argv);

// The program file's name without its directory ("sondrel_orphy2", or
// "sondrel_orphy2.exe" on Windows), as error reports name the module.
std::string program_file_name(const char* argv0);

// The user locale's decimal separator when it is one character, else '.'.
char read_decimal_separator();

}  // namespace orphy
