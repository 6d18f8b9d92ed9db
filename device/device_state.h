#pragma once

namespace orphy {

// Returns every value the default session remembers to its start value
// (tests, and hosts that want a fresh start).
void reset_device_state();

}  // namespace orphy
