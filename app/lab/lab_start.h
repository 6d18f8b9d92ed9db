// `orphy lab`: the lab page, served until Ctrl-C.
//
// As with --view, the static `orphy` cannot carry the web server: it hands
// its command line to its sibling `orphy-view`. A program links one of
// lab_here.cpp and lab_elsewhere.cpp.
#pragma once

#include <string>

namespace orphy::app {

struct LabOptions {
  std::string listen;  // ADDR:PORT; "" for loopback, a port the system chooses
  bool open = false;   // start the browser on the page
};

// Serves until SIGINT or SIGTERM; returns the exit code. May not return
// at all: the sibling then runs the command in this process.
int run_lab(const LabOptions& options, char** argv);

}  // namespace orphy::app
