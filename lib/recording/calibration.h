// A channel in its own units: a name, a unit and a straight line from the
// box's reading (volts, counts) to the quantity measured.
#pragma once

#include <string>

#include "lib/recording/refusal.h"
#include "orphy/orphy.h"

namespace orphy::recording {

struct Calibration {
  std::string name;  // "" keeps the channel's own ("A0")
  std::string unit;  // "" keeps the channel's own ("V")
  bool has_unit = false;
  double scale = 1;
  double offset = 0;

  double convert(double reading) const { return scale * reading + offset; }
};

inline constexpr std::size_t max_name_bytes = 63;
inline constexpr std::size_t max_unit_bytes = 15;

// The line through two reference points; refused when the readings are equal.
Refusal line_through(double reading1, double value1, double reading2, double value2, double& scale, double& offset);

// Checks a caller's calibration for `channel` and makes it ours.
Refusal make_calibration(const orphy_channel& channel, const orphy_calibration& given, Calibration& made);

// The smallest and largest readings a channel can give (0..5 V, 0..0.1 V on A4, 0..255, 0..1).
void reading_range(const orphy_channel& channel, double& low, double& high);

}  // namespace orphy::recording
