/*
 * Hands the request to publish::add_publishing in this same process, so argv goes unused.
 */
#include "app/publish/publish_setup.h"
#include "app/publish_start.h"

namespace orphy::app {

int start_publishing(RecordRequest& request, const PublishOptions& options, char**) {
  return publish::add_publishing(request, options);
}

}  // namespace orphy::app
