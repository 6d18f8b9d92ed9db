// The floating-point unit as every run wants it: round to nearest even,
// extended precision for the steps that use it, and no trap ever enabled
// (overflow and invalid operation are detected and reported explicitly).
#pragma once

namespace orphy {

void prepare_floating_point();

}  // namespace orphy
