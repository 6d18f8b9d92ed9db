// The eight analog inputs: raw counts, volts, and their name texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace orphy {

std::int32_t ea(std::int32_t channel);
const char* nea(std::int32_t channel);
double ead(std::int32_t channel);
const char* nead(std::int32_t channel);

// The integer reading that ea applies to the first 10 characters it received.
std::int32_t read_integer_prefix(std::string_view text);

}  // namespace orphy
