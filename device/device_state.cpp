#include "device/device_state.h"

#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/exchange.h"
#include "device/fp_fault.h"

namespace orphy {

void reset_device_state() {
  reset_exchange_state();
  last_output_level = 0;
  output_bits = 0;
  take_fp_fault();
}

}  // namespace orphy
