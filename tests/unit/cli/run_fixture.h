// Whole runs of the program on the fake line and the fake console, as the
// build for port 2 (the test identity).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orphy::testing {

struct RunScript {
  std::vector<std::string> arguments;
  char decimal_separator = ',';
  std::string reply;  // what the box sends, 0.15 s into the run (after any pause)
};

struct RunRecord {
  int exit_code;
  std::string output;  // every byte that reached standard output
  std::string sent;    // every byte written to the line
  int open_calls;
  int close_calls;
};

// One run from fresh process state.
RunRecord run_once(const RunScript& script);

// The error report as the run prints it, with the eight digits of its code
// location replaced by "########" (they are checked to be upper-case hex).
std::string with_location_masked(std::string output);
std::string expected_report(std::string_view kind, std::string_view message_line);
std::string expected_convert_report(std::string_view argument);
std::string expected_overflow_report();
std::string expected_invalid_operation_report();

inline constexpr double reply_delay_seconds = 0.15;
inline constexpr const char* test_module_name = "sondrel_orphy2";

}  // namespace orphy::testing
