// One run of the box: the pseudo-terminal, its links, and the loop that
// reads commands and sends answers until a signal (or a vanish) ends it.
#pragma once

#include "tools/box_options.h"

namespace orphy::box {

// The exit code: 0 after a signal or a vanish, 2 when a file or link named
// on the command line cannot be used, 1 when no pseudo-terminal is to be had.
int run_box(const BoxOptions& options);

}  // namespace orphy::box
