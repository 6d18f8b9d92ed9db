#include <cctype>

#include "app/system_port_name.h"

namespace orphy::app {

// Windows opens "COM1".."COM9" by name alone, but COM10 and above only as
// \\.\COM10; the device namespace works for every number, so every COMn
// goes there. "Com1:" .. "Com5:" and other paths pass unchanged.
std::string system_port_name(const std::string& typed) {
  if (typed.size() < 4 || typed.size() > 6) return typed;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(typed[i])) != "COM"[i]) return typed;
  if (typed[3] == '0') return typed;
  for (std::size_t i = 3; i < typed.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(typed[i]))) return typed;
  return "\\\\.\\COM" + typed.substr(3);
}

}  // namespace orphy::app
