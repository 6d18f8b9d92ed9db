// Why a port could not be opened, in terms a user can act on.
#pragma once

#include <string>
#include <string_view>

namespace orphy {

enum class PortOpenError {
  none,
  missing,      // nothing at that path
  not_serial,   // a regular file, a folder, a FIFO, a device that is no terminal
  permission,   // the user may not open the device
  busy,         // another program holds it
  other,        // any other reason the system gave
};

struct PortOpenResult {
  PortOpenError error = PortOpenError::none;
  std::string path;    // where the port's name led
  std::string detail;  // the system's words, or what the path is instead
  bool ok() const { return error == PortOpenError::none; }
};

// "permission denied (the user must be in the 'dialout' group or the
// device's group)"; empty for a port that opened.
std::string open_failure_reason(const PortOpenResult& result);

}  // namespace orphy
