// Outside Windows the entry points are never reached through a loader that
// skips the program's start-up: nothing to prepare.
#include "exports/module_preparation.h"

namespace orphy {

void prepare_module_for_host() {}

}  // namespace orphy
