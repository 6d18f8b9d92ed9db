/*
 * Passes the request to run_class and returns its result unchanged; the second argument is unused.
 */
#include "app/class/class_start.h"

namespace orphy::classroom {

int start_class(const ClassRequest& request, char**) { return run_class(request); }

}  // namespace orphy::classroom
