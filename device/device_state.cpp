/*
 * Forwards the reset to the default session, leaving its port as it is.
 */
#include "device/device_state.h"

#include "device/box.h"

namespace orphy {

void reset_device_state() { default_box().reset(); }

}  // namespace orphy
