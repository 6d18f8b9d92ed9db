// The start on a trigger: a level that one channel's readings cross.
#pragma once

#include <cstddef>
#include <vector>

#include "lib/recording/calibration.h"
#include "lib/recording/refusal.h"
#include "orphy/orphy.h"

namespace orphy::recording {

inline constexpr unsigned long max_samples_before = 100000;

struct Trigger {
  std::size_t index = 0;  // among the recording's channels
  double level = 0;       // in the channel's calibrated unit
  bool rising = true;
  unsigned long samples_before = 0;
  double timeout_seconds = 0;  // infinite: until stopped
};

// Checks a caller's trigger against the channels and their calibrations: a
// level the channel can never cross is refused, not waited for.
Refusal make_trigger(const orphy_trigger& given, const std::vector<orphy_channel>& channels,
                     const std::vector<Calibration>& calibrations, Trigger& made);

// Watches the trigger channel scan after scan.
class TriggerWatch {
 public:
  explicit TriggerWatch(const Trigger& trigger) : level_(trigger.level), rising_(trigger.rising) {}
  // True when this reading crosses the level from the side the previous one
  // was on; a failed reading breaks the chain.
  bool crossed(bool ok, double value) {
    const bool fired = ok && armed_ && (rising_ ? value >= level_ : value <= level_);
    armed_ = ok && (rising_ ? value < level_ : value > level_);
    return fired;
  }

 private:
  double level_;
  bool rising_;
  bool armed_ = false;
};

}  // namespace orphy::recording
