// What a run without arguments prints.
#pragma once

#include <array>
#include <string>

namespace orphy {

// The five lines, without their CR LF; the second names the build's port.
std::array<std::string, 5> usage_text(int port_number);

}  // namespace orphy
