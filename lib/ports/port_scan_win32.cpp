// Serial ports from the registry's SERIALCOMM map (what the serial drivers
// announce), and from the DOS device names when that map is missing; their
// names as Device Manager shows them ("USB Serial Port (COM3)") and their
// USB identity from SetupAPI's ports class, else from the registry's Enum
// tree.
#include <windows.h>
// After windows.h, which they need.
#include <devguid.h>
#include <setupapi.h>

#include <string>
#include <vector>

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

// The 4 hex digits after `tag` ("VID_") in a device id; 0 when absent.
int id_after(const std::string& text, const char* tag) {
  const std::size_t at = text.find(tag);
  if (at == std::string::npos || at + 4 + 4 > text.size()) return 0;
  return usb_hex_id(std::string_view(text).substr(at + 4, 4));
}

std::vector<std::string> subkeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD size = sizeof name;
    const LONG result = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) names.emplace_back(name, size);
  }
  return names;
}

// The PortName ("COM3") a device instance was given, or "".
std::string port_name_of(HKEY instance) {
  HKEY parameters = nullptr;
  if (RegOpenKeyExA(instance, "Device Parameters", 0, KEY_READ, &parameters) != ERROR_SUCCESS) return {};
  char data[64];
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  std::string name;
  if (RegQueryValueExA(parameters, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    data[size] = 0;
    name = data;
  }
  RegCloseKey(parameters);
  return name;
}

// The serial number within a device id: USB\VID_0403&PID_6001\A9X1 (an
// instance the system made up holds '&'), FTDIBUS\VID_0403+PID_6001+A9X1A.
std::string serial_of(const std::string& bus, const std::string& device, const std::string& instance) {
  if (bus == "FTDIBUS") {
    const std::size_t plus = device.find('+', device.find("PID_"));
    return plus == std::string::npos ? std::string() : device.substr(plus + 1);
  }
  return instance.find('&') == std::string::npos ? instance : std::string();
}

// The USB identity of each port, from the devices the system has enumerated
// (the registry's Enum tree, which is what SetupAPI reads).
void read_usb_identities(std::vector<FoundPort>& ports) {
  for (const char* bus : {"USB", "FTDIBUS"}) {
    HKEY bus_key = nullptr;
    const std::string bus_path = std::string("SYSTEM\\CurrentControlSet\\Enum\\") + bus;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, bus_path.c_str(), 0, KEY_READ, &bus_key) != ERROR_SUCCESS) continue;
    for (const std::string& device : subkeys(bus_key)) {
      HKEY device_key = nullptr;
      if (RegOpenKeyExA(bus_key, device.c_str(), 0, KEY_READ, &device_key) != ERROR_SUCCESS) continue;
      for (const std::string& instance : subkeys(device_key)) {
        HKEY instance_key = nullptr;
        if (RegOpenKeyExA(device_key, instance.c_str(), 0, KEY_READ, &instance_key) != ERROR_SUCCESS) continue;
        const std::string name = port_name_of(instance_key);
        RegCloseKey(instance_key);
        for (FoundPort& port : ports) {
          if (name.empty() || _stricmp(port.path.c_str(), name.c_str()) != 0 || port.usb_vendor_id != 0) continue;
          port.usb_vendor_id = id_after(device, "VID_");
          port.usb_product_id = id_after(device, "PID_");
          port.serial_number = serial_of(bus, device, instance);
        }
      }
      RegCloseKey(device_key);
    }
    RegCloseKey(bus_key);
  }
}

std::string device_text(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  char text[256] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                         sizeof text - 2, nullptr))
    return {};
  // REG_MULTI_SZ (the hardware ids): the first string, the most specific.
  return (type == REG_SZ || type == REG_MULTI_SZ) ? std::string(text) : std::string();
}

// The ports class of Device Manager: each port's friendly name and maker,
// and the VID/PID of a USB adapter ("USB\VID_0403&PID_6001...").
void read_port_class(std::vector<FoundPort>& ports) {
  const HDEVINFO devices = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    const HKEY parameters = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (parameters == INVALID_HANDLE_VALUE) continue;
    char data[64];
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    std::string name;
    if (RegQueryValueExA(parameters, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      data[size] = 0;
      name = data;
    }
    RegCloseKey(parameters);
    for (FoundPort& port : ports) {
      if (name.empty() || _stricmp(port.path.c_str(), name.c_str()) != 0) continue;
      port.product = device_text(devices, device, SPDRP_FRIENDLYNAME);
      port.manufacturer = device_text(devices, device, SPDRP_MFG);
      const std::string hardware = device_text(devices, device, SPDRP_HARDWAREID);
      if (port.usb_vendor_id == 0 && hardware.find("VID_") != std::string::npos) {
        port.usb_vendor_id = id_after(hardware, "VID_");
        port.usb_product_id = id_after(hardware, "PID_");
      }
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace

std::vector<FoundPort> scan_ports() {
  std::vector<FoundPort> ports;
  if (!read_serialcomm(ports) || ports.empty()) read_dos_devices(ports);
  read_usb_identities(ports);
  read_port_class(ports);
  sort_ports(ports);
  return ports;
}

}  // namespace orphy::ports
