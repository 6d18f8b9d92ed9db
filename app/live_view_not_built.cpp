// A build without the live view says so when --view is asked for.
#include <cstdio>

#include "app/exit_codes.h"
#include "app/live_view_start.h"

namespace orphy::app {

int start_live_view(RecordRequest&, const ViewOptions&, char**) {
  std::fprintf(stderr, "orphy record: --view is not part of this build of orphy\n");
  return exit_usage;
}

void linger_live_view() {}

}  // namespace orphy::app
