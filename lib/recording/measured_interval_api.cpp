// orphy_record_measure_interval: the shortest interval timed on the box.
#include <string>

#include "lib/recording/box_line.h"
#include "lib/recording/interval_measure.h"
#include "lib/last_error.h"
#include "lib/recording/system_timing.h"
#include "orphy/orphy.h"

// Has the channels checked before measure_interval gets the line and the clock. The results are
// written only on success, and slowest_scan_seconds may be null when the caller does not want it.
extern "C" orphy_status orphy_record_measure_interval(orphy_box* box, const orphy_channel* channels,
                                                      size_t channel_count, double* interval_seconds,
                                                      double* slowest_scan_seconds) {
  using orphy::lib::failure;
  if (!box || !interval_seconds)
    return failure(ORPHY_ERR_ARGUMENT, "orphy_record_measure_interval: box and interval_seconds must not be NULL");
  try {
    // The call below is made for its checks; the figure it puts here is not used further. Its
    // status picks a text that names this function instead.
    double floor = 0;
    if (const orphy_status status = orphy_record_min_interval(channels, channel_count, &floor); status != ORPHY_OK)
      return failure(status, status == ORPHY_ERR_REFUSED
                                 ? "orphy_record_measure_interval: a channel that does not exist"
                                 : "orphy_record_measure_interval: 1 to 16 channels");
    orphy::recording::BoxLine line(box);
    orphy::recording::SystemTiming timing;
    orphy::recording::MeasuredInterval measured;
    // Index of the channel the measuring failed on, used to name that channel in the error.
    std::size_t failed = 0;
    const orphy_status status =
        orphy::recording::measure_interval(line, timing, channels, channel_count, measured, failed);
    if (status != ORPHY_OK) {
      // Starts as a printable string, so the text can be joined even if the lookup leaves it
      // alone.
      const char* name = "?";
      const char* unit = "";
      orphy_channel_name(channels[failed], &name, &unit);
      return failure(status, std::string("measuring the interval: ") + name + ": " + orphy_status_text(status));
    }
    *interval_seconds = measured.interval_seconds;
    if (slowest_scan_seconds) *slowest_scan_seconds = measured.slowest_scan_seconds;
    return orphy::lib::success_or(ORPHY_OK);
  } catch (...) {
    // Only the texts allocate.
    return failure(ORPHY_ERR_NO_MEMORY, "orphy_record_measure_interval: out of memory");
  }
}
