// The posix scan with its roots given, so that tests can lay out a fake
// /sys and /dev. scan_ports() calls it with "/sys", "/dev" and the paths that
// Com1: .. Com5: lead to.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lib/ports/port_scan.h"

namespace orphy::ports {

struct ScanPlaces {
  std::string sys_root = "/sys";
  std::string dev_root = "/dev";
  std::array<std::string, 5> com_paths;  // "" where ComN: leads nowhere
};

std::vector<FoundPort> scan_ports_under(const ScanPlaces& places);

// Where Com1: .. Com5: lead for this process (device_path_for: ORPHY_COMn
// when set and not empty, else the build's path).
std::array<std::string, 5> com_port_paths();

}  // namespace orphy::ports
