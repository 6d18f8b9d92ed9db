// How the box sends its answers: on time, or in one of the faulty ways it
// can be told to misbehave.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tools/answers.h"
#include "tools/box_commands.h"
#include "tools/box_options.h"

namespace orphy::box {

struct SendStep {
  enum class Kind { bytes, flood, vanish };
  Kind kind = Kind::bytes;
  double at = 0;         // not before this time (seconds, monotonic)
  std::string bytes;     // Kind::bytes
  double until = 0;      // Kind::flood: the flood ends then
};

// The steps for one command received at `now`; `answer` is used only for
// read commands.
std::vector<SendStep> plan_sending(const BoxOptions& options, const BoxCommand& command,
                                   const Answer& answer, double now, std::mt19937& random);

// Random bytes other than CR, with a NUL and a 0xFF always among them.
std::string garbage_bytes(std::mt19937& random);

}  // namespace orphy::box
