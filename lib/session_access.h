// For code inside the library (the recording engine): a box's session under
// its lock, and one channel read the way the public calls read it. Each
// function takes the box's lock for its own duration only and sets the
// thread's last error like a public call.
#pragma once

#include <functional>

#include "device/box.h"
#include "orphy/orphy.h"

namespace orphy::lib {

// Runs `use` on the box's session while holding its lock. ORPHY_ERR_CLOSED
// (and `use` not run) when the box is closed, never opened or NULL.
orphy_status with_box(orphy_box* box, const std::function<orphy_status(Box& session)>& use);

// One reading: volts, a count or a bit, as orphy_read_volts, orphy_read_raw
// and orphy_read_bit give them.
orphy_status read_channel(orphy_box* box, orphy_channel channel, double* value);

// orphy_reopen.
orphy_status reopen_port(orphy_box* box);

// The status of a checked operation, with its last-error text for `path`.
orphy_status status_of(Outcome outcome, const std::string& path);

}  // namespace orphy::lib
