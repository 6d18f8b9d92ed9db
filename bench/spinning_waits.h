// The reference the benchmarks compare the driver with: the same pauses and
// reply collection, done by spinning. The clock's sleep and the port's wait
// return at once, so pause_seconds reads the clock in a loop and
// read_reply_value polls port_read_available in a loop. Bench-only.
#pragma once

namespace orphy::bench {

void install_spinning_waits();
// The platform clock and port backend again.
void restore_sleeping_waits();

}  // namespace orphy::bench
