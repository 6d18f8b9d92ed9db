// Who opened the port. The command line's start-up opens it itself; a host
// that loaded the program as a module never ran that start-up, so the first
// entry point that talks to the box opens it and keeps it for the process.
#pragma once

#include <string_view>

namespace orphy {

// The front end's line settings, stored with their NUL.
inline constexpr std::string_view front_end_line_settings{"baud=9600 parity=n data=8 stop=1\0", 33};

// The start-up calls this once it has called port_open.
void note_port_opened_by_startup();

// Opens the build's port with the front end's settings unless the start-up
// or an earlier entry point did.
void open_port_for_entry_points();

// True once an entry point has opened the port.
bool port_opened_by_entry_point();

// Both flags back to "nobody opened it".
void reset_port_use();

}  // namespace orphy
