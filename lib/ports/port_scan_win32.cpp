// Serial ports from the registry's SERIALCOMM map (what the serial drivers
// announce), and from the DOS device names when that map is missing.
#include <windows.h>

#include <string>

#include "lib/ports/port_scan.h"

namespace orphy::ports {
namespace {

// 1..5 for "COM1".."COM5", which Com1: .. Com5: open; 0 otherwise.
int com_number_of(const std::string& name) {
  if (name.size() != 4 || _strnicmp(name.c_str(), "COM", 3) != 0) return 0;
  return name[3] >= '1' && name[3] <= '5' ? name[3] - '0' : 0;
}

void add_port(std::vector<FoundPort>& ports, const std::string& name) {
  for (const FoundPort& port : ports)
    if (_stricmp(port.path.c_str(), name.c_str()) == 0) return;
  FoundPort port;
  port.path = name;
  port.com_number = com_number_of(name);
  ports.push_back(std::move(port));
}

bool read_serialcomm(std::vector<FoundPort>& ports) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  for (DWORD index = 0;; ++index) {
    char value_name[256];
    DWORD name_size = sizeof value_name;
    BYTE data[256];
    DWORD data_size = sizeof data - 1;
    DWORD type = 0;
    const LONG result = RegEnumValueA(key, index, value_name, &name_size, nullptr, &type, data, &data_size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    data[data_size] = 0;
    std::string name(reinterpret_cast<const char*>(data));
    while (!name.empty() && name.back() == '\0') name.pop_back();
    if (!name.empty()) add_port(ports, name);
  }
  RegCloseKey(key);
  return true;
}

void read_dos_devices(std::vector<FoundPort>& ports) {
  for (int number = 1; number <= 32; ++number) {
    const std::string name = "COM" + std::to_string(number);
    char target[512];
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0) add_port(ports, name);
  }
}

}  // namespace

std::vector<FoundPort> scan_ports() {
  std::vector<FoundPort> ports;
  if (!read_serialcomm(ports) || ports.empty()) read_dos_devices(ports);
  sort_ports(ports);
  return ports;
}

}  // namespace orphy::ports
