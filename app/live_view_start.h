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

struct ViewOptions {
  std::string listen;  // --view-listen ADDR:PORT; "" for loopback, a port the system chooses
  std::string linger;  // --view-linger DURATION; "" for the default
};

// Returns exit_ok when the recording may go on with its view, or the exit
// code of a view that cannot start. May not return at all: the sibling
// then runs the command in this process.
int start_live_view(RecordRequest& request, const ViewOptions& options, char** argv);

// After the recording: a view whose recording ended by itself stays up with
// its final rows and download until SIGINT or SIGTERM, or for the
// --view-linger time. Without --view-linger it stays only when someone at
// a terminal can end it. Returns at once when there is no view, or when a
// signal ended the recording.
void linger_live_view();

}  // namespace orphy::app
