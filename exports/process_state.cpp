/*
 * Undoes what earlier calls left behind, so the next entry point that needs the port opens it
 * again.
 */
#include "device/device_state.h"
#include "device/fp_fault.h"
#include "exports/port_use.h"
#include "exports/variants.h"
#include "serial/serial_port.h"

namespace orphy {

void reset_process_state() {
  reset_port_configuration();
  reset_device_state();
  reset_port_use();
  pead_result = 0.0;
  psad_result = 0.0;
  // The returned fault is dropped on purpose: taking it is what clears it.
  take_fp_fault();
}

}  // namespace orphy
