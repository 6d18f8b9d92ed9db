// The name the system opens for the port a user typed. One of
// system_port_name_posix.cpp and system_port_name_win32.cpp is linked.
#pragma once

#include <string>

namespace orphy::app {

std::string system_port_name(const std::string& typed);

}  // namespace orphy::app
