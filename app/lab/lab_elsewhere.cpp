/*
 * Passes the lab's command line on to run_in_sibling and returns its result.
 */
#include "app/lab/lab_start.h"
#include "app/run_in_sibling.h"

namespace orphy::app {

int run_lab(const LabOptions&, char** argv) { return run_in_sibling("orphy lab", argv); }

}  // namespace orphy::app
