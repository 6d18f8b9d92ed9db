// What a recording costs on the line, and its options checked before
// anything is sent.
#pragma once

#include <cstddef>

#include "lib/recording/recording_engine.h"
#include "orphy/orphy.h"

namespace orphy::recording {

inline constexpr std::size_t max_channels = 16;

// Seconds one reading of this channel holds the line: its pause and its
// command and reply bytes at 9600 baud, 10 bits a byte. 0 for a channel
// that does not exist.
double reading_seconds(const orphy_channel& channel);

// The fixed pause of one reading (before the command, or the raw read's
// wait); 0 for a channel that does not exist.
double pause_seconds(const orphy_channel& channel);

// The shortest interval: every reading of the scan, a host allowance per
// reading, rounded up to the next millisecond.
orphy_status min_interval(const orphy_channel* channels, std::size_t count, double& seconds);

// Ticks k with k * interval < duration (a duration that is a whole number
// of intervals ends before its last deadline, as "10 s every 1 s" is 10 rows).
unsigned long ticks_within(double duration_seconds, double interval_seconds);

// ORPHY_ERR_ARGUMENT, ORPHY_ERR_REFUSED (a channel that does not exist) or
// ORPHY_ERR_INTERVAL_TOO_SHORT; on ORPHY_OK `plan` is filled.
orphy_status make_plan(const orphy_record_options* options, Plan& plan);

}  // namespace orphy::recording
