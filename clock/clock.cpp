/*
 * Hands out the installed clock, or the platform's when there is none; the pointer is borrowed, so
 * its object must outlive its use.
 */
#include "clock/clock.h"

namespace orphy {

namespace {
constinit const Clock* installed_clock = nullptr;
}

void set_clock(const Clock* clock) { installed_clock = clock; }

const Clock& active_clock() { return installed_clock ? *installed_clock : platform_clock(); }

}  // namespace orphy
