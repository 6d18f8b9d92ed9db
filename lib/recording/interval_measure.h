// The shortest interval a recording can keep, measured on the box itself:
// a real box answers later than the line's model says (a USB serial
// adapter holds each reply for up to its latency timer, 16 ms on common
// FTDI chips; Windows timers add their own), so scans are timed first.
#pragma once

#include <cstddef>

#include "lib/recording/recording_engine.h"

namespace orphy::recording {

inline constexpr int measured_scans = 4;
// At least this much margin per reading: the host's share of a scan.
inline constexpr double least_margin_per_reading_seconds = 0.002;

struct MeasuredInterval {
  double interval_seconds = 0;      // what a recording at "the shortest" should use
  double slowest_scan_seconds = 0;  // the slowest of the timed scans
  double pauses_seconds = 0;        // the fixed pauses within a scan
};

// Times `measured_scans` scans back to back. The interval is the slowest
// scan plus as much again of its time beyond the fixed pauses (what varies:
// the line, the adapter, the box, a busy host), at least 2 ms a reading,
// rounded up to the millisecond and never below the line's floor
// (min_interval). Half of it proved too little on a loaded machine. A reading
// that fails ends the measurement with its status; `failed` is then its
// index in `channels`.
orphy_status measure_interval(Line& line, Timing& timing, const orphy_channel* channels, std::size_t count,
                              MeasuredInterval& measured, std::size_t& failed);

// The interval chosen from a slowest scan (the rule above), for `count` readings.
double interval_from_scan(double slowest_scan_seconds, double pauses_seconds, std::size_t count, double floor_seconds);

}  // namespace orphy::recording
