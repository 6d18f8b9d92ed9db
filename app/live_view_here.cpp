#include "app/live_view_start.h"
#include "app/view_sink.h"

namespace orphy::app {

int start_live_view(RecordRequest& request, const std::string& listen, char**) {
  return add_live_view(request, listen);
}

}  // namespace orphy::app
