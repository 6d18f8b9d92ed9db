// Where a port name leads on this system: "Com1:" .. "Com5:" (any case, the
// colon optional, as Windows takes them) lead to the path in ORPHY_COM1 ..
// ORPHY_COM5 when that is set and not empty, else to the paths the build was
// configured with; any other name is a path of its own.
#pragma once

#include <string>
#include <string_view>

namespace orphy {

std::string device_path_for(std::string_view port_name);

}  // namespace orphy
