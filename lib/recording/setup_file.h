// A recording's setup as the small JSON file every front end reads the same
// way: the channels with their names, units and calibrations, and optionally
// the schedule, a trigger and output actions (docs/recording.md).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/recording/calibration.h"
#include "lib/recording/recording_engine.h"
#include "lib/recording/refusal.h"
#include "orphy/orphy.h"

namespace orphy::recording {

struct ReferencePoint {
  double reading = 0;
  double value = 0;
};

struct SetupChannel {
  orphy_channel channel{};
  std::string name;  // "" when the file gives none
  std::string unit;
  bool has_unit = false;
  double scale = 1;
  double offset = 0;
  // The file's own two points when it gives them: a front end shows these
  // again rather than two points of its own on the line.
  std::optional<std::array<ReferencePoint, 2>> points;
};

struct Setup {
  std::vector<SetupChannel> channels;
  double interval_seconds = 0;  // 0: not given
  unsigned long samples = 0;
  double duration_seconds = 0;  // infinite: until stopped
  bool keep_volts = false;
  std::optional<orphy_trigger> trigger;  // channel_index among `channels`
  std::vector<orphy_action> actions;
};

inline constexpr double default_trigger_timeout_seconds = 60;

// A refusal names the line of bad JSON or the field at fault.
Refusal parse_setup(std::string_view text, Setup& setup);

// Gives the engine the setup's calibrations for the channels it records,
// then its trigger and actions.
Refusal apply_setup(const Setup& setup, Engine& engine);

}  // namespace orphy::recording
