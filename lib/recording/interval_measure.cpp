/*
 * Times complete scans of the channels through the line and derives a recording interval from the
 * slowest. The channels are first checked by asking for their minimum interval, so a list it
 * rejects costs no reading.
 */
#include "lib/recording/interval_measure.h"

#include <algorithm>
#include <cmath>

#include "lib/recording/record_plan.h"

namespace orphy::recording {

double interval_from_scan(double slowest_scan_seconds, double pauses_seconds, std::size_t count, double floor_seconds) {
  // A slowest scan of 0.130 s with 0.100 s of pauses and two readings leaves 0.030 s beyond them;
  // the margin is 0.030 + 0.020 and the interval 0.180 s.
  const double beyond_pauses = std::max(0.0, slowest_scan_seconds - pauses_seconds);
  const double margin = beyond_pauses + host_allowance_per_reading_seconds * static_cast<double>(count);
  // Whole milliseconds, so that the figure a user is told can be typed back.
  const double chosen = std::ceil((slowest_scan_seconds + margin) * 1000.0 - 1e-6) / 1000.0;
  return std::max(chosen, floor_seconds);
}

orphy_status measure_interval(Line& line, Timing& timing, const orphy_channel* channels, std::size_t count,
                              MeasuredInterval& measured, std::size_t& failed) {
  double floor = 0;
  if (const orphy_status status = min_interval(channels, count, floor); status != ORPHY_OK) return status;
  double pauses = 0;
  for (std::size_t i = 0; i < count; ++i) pauses += pause_seconds(channels[i]);
  double slowest = 0;
  for (int scan = 0; scan < measured_scans; ++scan) {
    const double started = timing.monotonic_seconds();
    for (std::size_t i = 0; i < count; ++i) {
      double value = 0;
      // The value is dropped, as only the time matters. On failure measured stays untouched.
      if (const orphy_status status = line.read(channels[i], value); status != ORPHY_OK) {
        failed = i;
        return status;
      }
    }
    slowest = std::max(slowest, timing.monotonic_seconds() - started);
  }
  measured.slowest_scan_seconds = slowest;
  measured.pauses_seconds = pauses;
  measured.interval_seconds = interval_from_scan(slowest, pauses, count, floor);
  return ORPHY_OK;
}

}  // namespace orphy::recording
