// The serial ports of this machine as the platform sees them. One backend is
// compiled per platform (port_scan_posix.cpp: sysfs and /dev;
// port_scan_win32.cpp: the registry's SERIALCOMM map). Nothing is opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orphy::ports {

struct FoundPort {
  std::string path;          // what orphy_open takes
  std::string by_id;         // a stable name leading to the same device, or ""
  std::string manufacturer;  // USB adapters only
  std::string product;
  int usb_vendor_id = 0;     // 0 when no USB device is behind the port
  int usb_product_id = 0;
  std::string serial_number; // the USB device's own, or ""
  int com_number = 0;        // 1..5 when ComN: leads to this device
};

// Sorted by path, numbers in names compared as numbers (ttyS2 before ttyS10).
std::vector<FoundPort> scan_ports();

// Orders ports as scan_ports returns them.
void sort_ports(std::vector<FoundPort>& ports);

// A USB vendor or product id written as 1 to 4 hex digits ("0403", as sysfs
// and Windows device ids both write it); 0 for anything else.
inline int usb_hex_id(std::string_view text) {
  if (text.empty() || text.size() > 4) return 0;
  int value = 0;
  for (const char c : text) {
    const int digit = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
    if (digit < 0) return 0;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace orphy::ports
