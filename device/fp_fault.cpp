#include "device/fp_fault.h"

namespace orphy {

namespace {
constinit FpFault pending_fault = FpFault::none;
}

void record_fp_fault(FpFault fault) {
  if (pending_fault == FpFault::none) pending_fault = fault;
}

FpFault take_fp_fault() {
  const FpFault fault = pending_fault;
  pending_fault = FpFault::none;
  return fault;
}

}  // namespace orphy
