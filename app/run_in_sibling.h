// The static `orphy` cannot carry Debian's shared-only libraries
// (cpp-httplib, libmosquitto): the commands that need them run in its
// sibling `orphy-view`, the same command linked dynamically.
#pragma once

namespace orphy::app {

// Replaces this process with the sibling, given the same command line;
// returns only when it cannot (the reason said on standard error, as
// `what` needs the sibling), with exit_usage.
int run_in_sibling(const char* what, char** argv);

}  // namespace orphy::app
