// Every operator new of the test program counted, to show that a long
// recording takes no memory per row.
#pragma once

namespace orphy::recording::testing {
long allocations_so_far();
}
