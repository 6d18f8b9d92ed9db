#include <time.h>

#include "app/local_time.h"

namespace orphy::app {

// The offset is what the local fields read as UTC, minus the moment.
void local_time_of(time_t seconds, tm& local, long& offset_seconds) {
  localtime_s(&local, &seconds);
  tm fields = local;
  offset_seconds = static_cast<long>(_mkgmtime(&fields) - seconds);
}

}  // namespace orphy::app
