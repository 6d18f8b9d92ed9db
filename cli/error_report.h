// The errors that end a run, and the report printed for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orphy {

enum class ErrorKind {
  convert_error,      // an argument that is no number
  overflow,           // beyond a double, or beyond a single where one is wanted
  invalid_operation,  // an integer input outside the 64-bit range
};

struct RunError {
  ErrorKind kind;
  std::uint32_t location;  // where the failing step's code lies
  std::string argument;    // the text as typed, for convert_error
};

// The low 32 bits of a function's address: the code location of a report.
template <typename Function>
std::uint32_t code_location(Function* function) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(function));
}

std::string_view error_kind_name(ErrorKind kind);  // "EConvertError", ...
std::string error_message(const RunError& error);  // Windows-1252, as printed

// "Exception <kind> dans le module <module> \xE0 <8 hex digits>." then a line
// feed alone: the first part of the report. The message follows as a line.
std::string error_heading(const RunError& error, std::string_view module_name);
// The message with a final "." (added when it has none).
std::string error_message_line(const RunError& error);

}  // namespace orphy
