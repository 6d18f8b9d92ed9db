// The caller's x87 state around an entry point. The driver's arithmetic
// wants 64-bit precision and round-to-nearest with nothing trapping, while a
// host may run with 53-bit precision or unmasked exceptions (Delphi: 0x1332);
// whatever the driver did must not show once the host has its state back.
#pragma once

#include <cstdint>

namespace orphy {

// 64-bit significand, round to nearest even, every exception masked.
inline constexpr std::uint16_t driver_control_word = 0x037F;

struct X87CallerState {
  std::uint16_t control_word;
  std::uint16_t status_word;
};

// Saves the caller's control and status words and loads driver_control_word.
X87CallerState enter_driver_x87_state();

// Puts back the caller's control word and exception flags (so flags raised by
// the driver vanish), leaving the register stack, and so a result in ST(0),
// as it is.
void leave_driver_x87_state(const X87CallerState& caller);

std::uint16_t current_x87_control_word();
void load_x87_control_word(std::uint16_t word);
std::uint16_t current_x87_status_word();

}  // namespace orphy
