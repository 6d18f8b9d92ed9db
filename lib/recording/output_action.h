// What a recording does to the box during its run: set the analog output or
// a binary output at a given elapsed time, between scans.
#pragma once

#include <string>

#include "lib/recording/recording_engine.h"
#include "lib/recording/refusal.h"
#include "orphy/orphy.h"

namespace orphy::recording {

inline constexpr std::size_t max_actions = 10000;

// An action that finds no gap before a scan within this long of its time
// goes at the next free moment anyway: late beats never.
inline constexpr double action_patience_seconds = 1.0;

// Checks a caller's action against the plan: its value, and that it can
// happen between two scans of the run.
Refusal make_action(const orphy_action& given, const Plan& plan, orphy_action& made);

// Its value alone: volts 0..5, a whole level 0..255, binary output 0..5 on or off.
Refusal check_action_value(const orphy_action& given);

// Seconds the action holds the line: its command bytes (sent twice for
// volts, as orphy_set_volts does) and the host's allowance.
double action_seconds(const orphy_action& action);

// The shortest interval that leaves time for the action beside a scan of
// `scan_seconds`, rounded up to the millisecond: the figure make_action's
// refusal names, and one it accepts.
double interval_for_action(double scan_seconds, const orphy_action& action);

// "output set to 3 V at 2.013 s", "B3 on at 5.001 s", "B3 not set: port lost at 5.001 s".
std::string action_note(const orphy_action& action, orphy_status result, double elapsed_seconds);

}  // namespace orphy::recording
