/*
 * Refuses to publish in any case: one message, then exit_usage, with the request untouched.
 */
#include <cstdio>

#include "app/exit_codes.h"
#include "app/publish_start.h"

namespace orphy::app {

int start_publishing(RecordRequest&, const PublishOptions&, char**) {
  std::fprintf(stderr, "orphy record: publishing is not available in this build\n");
  return exit_usage;
}

}  // namespace orphy::app
