// Conditions that the x87 would trap on under the original control word.
// Device code records them in its session and goes on with an in-band value;
// the command line turns a recorded fault into its error report, exported
// entry points ignore it. The free functions act on the default session.
#pragma once

namespace orphy {

enum class FpFault { none, overflow, invalid_operation };

void record_fp_fault(FpFault fault);
// The first fault recorded since the last call, cleared by the call.
FpFault take_fp_fault();

}  // namespace orphy
