// Serial ports from sysfs: a tty with a device behind it is a real port
// (tty0, ptmx and the consoles have none); a 8250 slot without a UART says
// type 0 and is left out. USB adapters get their maker and product from the
// USB device above the tty, and udev's /dev/serial/by-id links are matched
// to the devices they lead to.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "lib/ports/sysfs_ports.h"
#include "serial/device_path.h"

namespace orphy::ports {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without its line end; "" when absent.
std::string attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// "" when the path leads nowhere.
std::string resolved(const fs::path& path) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
  return error ? std::string() : target.string();
}

// The names in a folder, sorted; none when it cannot be read. opendir, not
// std::filesystem's iterator: that one's noexcept steps end the process when
// an allocation fails, where this throws std::bad_alloc to the caller.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  try {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
  } catch (...) {
    closedir(dir);
    throw;
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool uart_absent(const fs::path& tty_dir) {
  std::error_code error;
  return fs::exists(tty_dir / "type", error) && attribute(tty_dir / "type") == "0";
}

// Walks up from the tty's device to the USB device that carries idVendor.
void read_usb_names(const fs::path& device, FoundPort& port) {
  std::error_code error;
  fs::path dir = fs::canonical(device, error);
  if (error) return;
  for (int depth = 0; depth < 8 && dir.has_relative_path(); ++depth, dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", error)) {
      port.manufacturer = attribute(dir / "manufacturer");
      port.product = attribute(dir / "product");
      port.usb_vendor_id = usb_hex_id(attribute(dir / "idVendor"));
      port.usb_product_id = usb_hex_id(attribute(dir / "idProduct"));
      port.serial_number = attribute(dir / "serial");
      return;
    }
  }
}

std::vector<FoundPort> ttys_with_devices(const ScanPlaces& places) {
  std::vector<FoundPort> found;
  const fs::path class_dir = fs::path(places.sys_root) / "class" / "tty";
  for (const std::string& name : entries_of(class_dir)) {
    const fs::path tty_dir = class_dir / name;
    const fs::path device = tty_dir / "device";
    std::error_code missing;
    if (!fs::exists(device, missing) || uart_absent(tty_dir)) continue;
    FoundPort port;
    port.path = (fs::path(places.dev_root) / tty_dir.filename()).string();
    read_usb_names(device, port);
    found.push_back(std::move(port));
  }
  return found;
}

void attach_by_id_links(const ScanPlaces& places, std::vector<FoundPort>& ports) {
  std::vector<fs::path> links;
  const fs::path by_id = fs::path(places.dev_root) / "serial" / "by-id";
  for (const std::string& name : entries_of(by_id)) links.push_back(by_id / name);
  std::sort(links.begin(), links.end());
  for (const fs::path& link : links) {
    const std::string target = resolved(link);
    if (target.empty()) continue;
    for (FoundPort& port : ports) {
      if (port.by_id.empty() && resolved(port.path) == target) {
        port.by_id = link.string();
        break;
      }
    }
  }
}

bool is_character_device(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// ComN: marks the port it leads to; when that is no port of sysfs (a
// pseudo-terminal link of the simulated box), the ComN path is listed itself.
void attach_com_numbers(const ScanPlaces& places, std::vector<FoundPort>& ports) {
  for (int number = 1; number <= 5; ++number) {
    const std::string& com_path = places.com_paths[static_cast<std::size_t>(number - 1)];
    if (com_path.empty()) continue;
    const std::string target = resolved(com_path);
    if (target.empty()) continue;
    bool matched = false;
    for (FoundPort& port : ports) {
      if (resolved(port.path) == target) {
        if (port.com_number == 0) port.com_number = number;
        matched = true;
        break;
      }
    }
    if (!matched && is_character_device(com_path)) {
      FoundPort port;
      port.path = com_path;
      port.com_number = number;
      ports.push_back(std::move(port));
    }
  }
}

}  // namespace

std::vector<FoundPort> scan_ports_under(const ScanPlaces& places) {
  std::vector<FoundPort> ports = ttys_with_devices(places);
  sort_ports(ports);
  attach_by_id_links(places, ports);
  attach_com_numbers(places, ports);
  sort_ports(ports);
  return ports;
}

std::array<std::string, 5> com_port_paths() {
  std::array<std::string, 5> paths;
  for (int number = 1; number <= 5; ++number)
    paths[static_cast<std::size_t>(number - 1)] = device_path_for("Com" + std::to_string(number) + ":");
  return paths;
}

std::vector<FoundPort> scan_ports() {
  ScanPlaces places;
  places.com_paths = com_port_paths();
  return scan_ports_under(places);
}

}  // namespace orphy::ports
