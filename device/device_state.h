#pragma once

namespace orphy {

// Returns every process-wide value of the exchange and the channel
// operations to its start value (tests, and hosts that want a fresh start).
void reset_device_state();

}  // namespace orphy
