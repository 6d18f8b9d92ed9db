// A build without the lab page says so when `orphy lab` is asked for.
#include <cstdio>

#include "app/exit_codes.h"
#include "app/lab/lab_start.h"

namespace orphy::app {

int run_lab(const LabOptions&, char**) {
  std::fprintf(stderr, "orphy lab: not part of this build of orphy\n");
  return exit_usage;
}

}  // namespace orphy::app
