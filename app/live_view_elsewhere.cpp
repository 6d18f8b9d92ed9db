#include "app/exit_codes.h"
#include "app/live_view_start.h"
#include "app/run_in_sibling.h"

namespace orphy::app {

int start_live_view(RecordRequest&, const ViewOptions&, char** argv) {
  return run_in_sibling("orphy record --view", argv);
}

// The view runs in the sibling, never in this process.
void linger_live_view() {}

}  // namespace orphy::app
