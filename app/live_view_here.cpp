/*
 * Runs the view in this process, so the command line goes unused here.
 */
#include "app/live_view_start.h"
#include "app/view_sink.h"

namespace orphy::app {

int start_live_view(RecordRequest& request, const ViewOptions& options, char**) {
  return add_live_view(request, options);
}

void linger_live_view() { linger_after_recording(); }

}  // namespace orphy::app
