/*
 * Turns a RunError into the French text of the report. The heading takes its kind and location,
 * and the message line takes the error's message and closes it with a full stop.
 */
#include "cli/error_report.h"

#include <array>

namespace orphy {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::convert_error:
      return "EConvertError";
    case ErrorKind::overflow:
      return "EOverflow";
    case ErrorKind::invalid_operation:
      return "EInvalidOp";
  }
  return "Exception";
}

std::string error_message(const RunError& error) {
  switch (error.kind) {
    case ErrorKind::convert_error: {
      // Appended piece by piece: GCC 12 warns (-Wrestrict) on "'" + text.
      std::string message = "'";
      message += error.argument;
      message += "' n'est pas une valeur en virgule flottante correcte";
      return message;
    }
    case ErrorKind::overflow:
      // The literal is split because b is a hexadecimal digit and would otherwise be read as part
      // of the \xE9 escape.
      return "D\xE9" "bordement en virgule flottante";
    case ErrorKind::invalid_operation:
      return "Op\xE9" "ration en virgule flottante incorrecte";
  }
  return {};
}

std::string error_heading(const RunError& error, std::string_view module_name) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::array<char, 8> location{};
  for (std::size_t i = 0; i < location.size(); ++i) {
    // The highest four bits come first, so 0x0040A1B2 gives "0040A1B2" with its leading zeros
    // kept.
    location[i] = hex_digits[(error.location >> (28 - 4 * i)) & 0xFu];
  }
  std::string heading = "Exception ";
  heading += error_kind_name(error.kind);
  heading += " dans le module ";
  heading += module_name;
  heading += " \xE0 ";
  heading.append(location.data(), location.size());
  heading += ".\n";
  return heading;
}

std::string error_message_line(const RunError& error) {
  std::string message = error_message(error);
  // The line carries no line ending, unlike the heading.
  if (message.empty() || message.back() != '.') message += '.';
  return message;
}

}  // namespace orphy
