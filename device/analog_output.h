// The analog output, channel 0: level 0..255 for 0..5 V. The operations
// here act on the default session (device/box.h).
#pragma once

#include <cstdint>

namespace orphy {

// The default session's output level as the driver last set it.
extern std::int32_t& last_output_level;

std::int32_t sa(std::int32_t channel, std::int32_t level);
const char* nsa(std::int32_t channel);
std::int32_t rsa(std::int32_t channel);
double sad(std::int32_t channel, double volts);
const char* nsad(std::int32_t channel);
double rsad(std::int32_t channel);

}  // namespace orphy
