// The one line that tells the user why the build's port did not open. The
// run goes on as with a missing port: standard output and the exit code do
// not change.
#pragma once

#include <string>
#include <string_view>

#include "serial/port_open_result.h"

namespace orphy {

// "sondrel_orphy2: Com2: (/dev/ttyUSB0): permission denied (...)"
std::string port_failure_line(std::string_view module_name, std::string_view port_name,
                              const PortOpenResult& result);

// Writes the line to standard error on the native build; the Windows
// programs say nothing, as they always have.
void note_port_failure(std::string_view module_name, std::string_view port_name, const PortOpenResult& result);

}  // namespace orphy
