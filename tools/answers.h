// What the box answers to a read command, before any misbehaviour.
#pragma once

#include <string>

#include "tools/box_commands.h"
#include "tools/box_options.h"
#include "tools/box_state.h"

namespace orphy::box {

struct Answer {
  std::string body;        // the value text
  std::string terminator;  // "\r", or empty for a --reply text
  std::string whole() const { return body + terminator; }
};

// seconds: time since the box started, for the live values.
Answer answer_for(const BoxOptions& options, const BoxState& state, const BoxCommand& read_command,
                  double seconds);

// The live reading of analog channel '0'..'7' at a time: a slow sine on 0-3,
// a ramp on 4-7, each channel a quarter period after the previous one.
int live_analog_value(char channel, double seconds);

}  // namespace orphy::box
