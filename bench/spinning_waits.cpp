/*
 * Installs copies of the platform clock and port backend whose waits return at once; the copies
 * are static so that the pointers handed to the setters outlive the install call.
 */
#include "bench/spinning_waits.h"

#include "clock/clock.h"
#include "serial/port_backend.h"

namespace orphy::bench {
namespace {

void no_sleep(double) {}
void no_wait(PortHandle&, double) {}

Clock spinning_clock;
PortBackend spinning_backend;

}  // namespace

void install_spinning_waits() {
  spinning_clock = platform_clock();
  spinning_clock.sleep_seconds = no_sleep;
  spinning_backend = platform_port_backend();
  spinning_backend.wait_readable = no_wait;
  set_clock(&spinning_clock);
  set_port_backend(&spinning_backend);
}

void restore_sleeping_waits() {
  set_clock(nullptr);
  set_port_backend(nullptr);
}

}  // namespace orphy::bench
