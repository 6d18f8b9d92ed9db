#include <cfenv>

#include "cli/floating_point_start.h"

namespace orphy {

// The x87 already runs with a 64-bit significand and every exception
// masked here; only the rounding is made sure of.
void prepare_floating_point() { std::fesetround(FE_TONEAREST); }

}  // namespace orphy
