// Six binary inputs and six binary outputs, with the driver's image of the
// outputs. The operations here act on the default session (device/box.h).
#pragma once

#include <array>
#include <cstdint>

namespace orphy {

// The default session's image of the outputs.
extern std::uint8_t& output_bits;
extern const std::array<std::uint8_t, 8> bit_masks;

int test_bit(std::uint16_t value, int n);
void assign_bit(std::uint8_t& target, int n, bool on);

std::int32_t eb(std::int32_t channel);
const char* neb(std::int32_t channel);
std::int32_t sb(std::int32_t channel, std::int32_t bit);
const char* nsb(std::int32_t channel);
std::int32_t rsb(std::int32_t channel);

}  // namespace orphy
