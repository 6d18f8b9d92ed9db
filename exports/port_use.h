// Who opened the port. The command line's start-up opens it itself; a host
// that loaded the program as a module never ran that start-up, so the first
// entry point that talks to the box opens it and keeps it for the process.
#pragma once

#include "serial/port_open_result.h"
#include "serial/serial_port.h"  // front_end_line_settings

namespace orphy {

// The one way a program opens its build's port: the build's "ComN:" with the
// front end's line settings, on the process's port.
PortOpenResult open_build_port();

// The start-up calls this once it has called open_build_port.
void note_port_opened_by_startup();

// Opens the build's port unless the start-up or an earlier entry point did.
void open_port_for_entry_points();

// True once an entry point has opened the port.
bool port_opened_by_entry_point();

// Both flags back to "nobody opened it".
void reset_port_use();

}  // namespace orphy
