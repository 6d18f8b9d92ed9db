/*
 * Takes both answers from one localtime_r call; tm_gmtoff includes daylight saving time.
 */
#include "app/local_time.h"

namespace orphy::app {

void local_time_of(time_t seconds, tm& local, long& offset_seconds) {
  localtime_r(&seconds, &local);
  offset_seconds = local.tm_gmtoff;
}

}  // namespace orphy::app
