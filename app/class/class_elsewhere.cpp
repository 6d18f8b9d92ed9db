/*
 * Starts the class command by handing argv to run_in_sibling.
 */
#include "app/class/class_start.h"
#include "app/run_in_sibling.h"

namespace orphy::classroom {

int start_class(const ClassRequest&, char** argv) { return app::run_in_sibling("orphy class", argv); }

}  // namespace orphy::classroom
