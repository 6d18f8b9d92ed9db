// How `orphy record --view` gets its live view.
//
// The static `orphy` cannot carry Debian's cpp-httplib (a shared library
// only), so it hands its whole command line to its sibling `orphy-view`:
// the same command, linked dynamically with the view. A program links one
// of live_view_here.cpp and live_view_elsewhere.cpp.
#pragma once

#include <string>

#include "app/record_command.h"

namespace orphy::app {

// Returns exit_ok when the recording may go on with its view, or the exit
// code of a view that cannot start. May not return at all: the sibling
// then runs the command in this process.
int start_live_view(RecordRequest& request, const std::string& listen, char** argv);

}  // namespace orphy::app
