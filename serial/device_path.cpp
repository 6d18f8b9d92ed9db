#include "serial/device_path.h"

#include <cctype>
#include <cstdlib>

#include "serial/serial_devices.h"

namespace orphy {
namespace {

// 1 to 5 for "ComN" or "ComN:", 0 for anything else.
int com_port_number(std::string_view name) {
  if (name.size() == 5 && name.back() == ':') name.remove_suffix(1);
  if (name.size() != 4) return 0;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != "com"[i]) return 0;
  if (name[3] < '1' || name[3] > '5') return 0;
  return name[3] - '0';
}

}  // namespace

std::string device_path_for(std::string_view port_name) {
  const int number = com_port_number(port_name);
  if (number == 0) return std::string(port_name);
  // A user with an adapter sets ORPHY_COM2=/dev/ttyUSB0 instead of rebuilding.
  const char variable[] = {'O', 'R', 'P', 'H', 'Y', '_', 'C', 'O', 'M', static_cast<char>('0' + number), '\0'};
  if (const char* chosen = std::getenv(variable); chosen != nullptr && *chosen != '\0') return chosen;
  return std::string(configured_serial_devices[static_cast<std::size_t>(number - 1)]);
}

}  // namespace orphy
