// A build without the class page says so when `orphy class` is asked for.
#include <cstdio>

#include "app/class/class_start.h"
#include "app/exit_codes.h"

namespace orphy::classroom {

int start_class(const ClassRequest&, char**) {
  std::fprintf(stderr, "orphy class: not part of this build of orphy\n");
  return app::exit_usage;
}

}  // namespace orphy::classroom
