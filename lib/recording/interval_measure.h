// The shortest interval a recording can keep, measured on the box itself:
// a real box answers later than the line's model says (a USB serial
// adapter holds each reply for up to its latency timer, 16 ms on common
// FTDI chips; Windows timers add their own), so scans are timed first.
#pragma once

#include <cstddef>

#include "lib/recording/recording_engine.h"

namespace orphy::recording {

inline constexpr int measured_scans = 4;
// Margin per reading beyond what the scans showed: a busy host wakes late
// now and then by a few milliseconds, and four scans rarely see the worst.
inline constexpr double host_allowance_per_reading_seconds = 0.010;

struct MeasuredInterval {
  double interval_seconds = 0;      // what a recording at "the shortest" should use
  double slowest_scan_seconds = 0;  // the slowest of the timed scans
  double pauses_seconds = 0;        // the fixed pauses within a scan
};

// Times `measured_scans` scans back to back. The interval is the slowest
// scan plus as much again of its time beyond the fixed pauses (what varies:
// the line, the adapter, the box) plus 10 ms a reading for the host,
// rounded up to the millisecond and never below the line's floor
// (min_interval). Less skipped ticks now and then on a loaded machine. A reading
// that fails ends the measurement with its status; `failed` is then its
// index in `channels`.
orphy_status measure_interval(Line& line, Timing& timing, const orphy_channel* channels, std::size_t count,
                              MeasuredInterval& measured, std::size_t& failed);

// The interval chosen from a slowest scan (the rule above), for `count` readings.
double interval_from_scan(double slowest_scan_seconds, double pauses_seconds, std::size_t count, double floor_seconds);

}  // namespace orphy::recording
