/*
 * Builds the whole line first, then writes it to stderr in one call, ignoring a failed write.
 */
#include <cstdio>

#include "cli/port_failure_note.h"

namespace orphy {

void note_port_failure(std::string_view module_name, std::string_view port_name, const PortOpenResult& result) {
  const std::string line = port_failure_line(module_name, port_name, result);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace orphy
