#include "cli/floating_point_start.h"

namespace orphy {

void prepare_floating_point() {
  // 64-bit significand, round to nearest even, all six exceptions masked,
  // whatever the process was started with (Windows' own default is 53 bits).
  const unsigned short control_word = 0x037F;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(control_word));
}

}  // namespace orphy
