/*
 * Builds one line from program, port and failure reason, adding the opened path in brackets only
 * when it differs from the port name.
 */
#include "cli/port_failure_note.h"

namespace orphy {

std::string port_failure_line(std::string_view module_name, std::string_view port_name,
                              const PortOpenResult& result) {
  std::string line(module_name);
  line += ": ";
  line += port_name;
  if (!result.path.empty() && result.path != port_name) {
    line += " (";
    line += result.path;
    line += ')';
  }
  line += ": ";
  line += open_failure_reason(result);
  line += '\n';
  return line;
}

}  // namespace orphy
