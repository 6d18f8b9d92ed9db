/*
 * Keeps no fault itself: both functions use the default session's single slot.
 */
#include "device/fp_fault.h"

#include "device/box.h"

namespace orphy {

void record_fp_fault(FpFault fault) { default_box().record_fp_fault(fault); }

FpFault take_fp_fault() { return default_box().take_fp_fault(); }

}  // namespace orphy
