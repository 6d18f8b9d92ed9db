// The arguments of a run: how a whole command line is cut into them, and the
// command word made of the first one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orphy {

// Cuts a whole command line, program name first, into its arguments; the
// program name itself is not returned. Used with the line Windows hands over.
std::vector<std::string> split_command_line(std::string_view line);

// The arguments a POSIX system hands over, with the empty ones dropped: an
// empty argument cannot be given on Windows either ("" is skipped there).
std::vector<std::string> arguments_from_argv(int argc, const char* const* argv);

// a..z become A..Z; every other byte, accented letters included, stays.
std::string upper_case_word(std::string_view argument);

}  // namespace orphy
