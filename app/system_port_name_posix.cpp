/*
 * Hands the typed port name to the system exactly as given.
 */
#include "app/system_port_name.h"

namespace orphy::app {

std::string system_port_name(const std::string& typed) { return typed; }

}  // namespace orphy::app
