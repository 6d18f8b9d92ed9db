// The caller's x87 state around an entry point. The driver's arithmetic
// wants 64-bit precision with nothing trapping, while a host may run with
// 53-bit precision or unmasked exceptions (Delphi: 0x1332); whatever the
// driver did must not show once the host has its state back. The rounding
// mode stays the caller's: hosts rely on rounding doubles to channels in
// the mode they have in force.
#pragma once

#include <cstdint>

namespace orphy {

// 64-bit significand, every exception masked; the rounding bits come from
// the caller.
inline constexpr std::uint16_t driver_control_word = 0x037F;
inline constexpr std::uint16_t rounding_control_bits = 0x0C00;

// The word an entry point runs under when called with `caller_word`.
constexpr std::uint16_t driver_word_for(std::uint16_t caller_word) {
  return static_cast<std::uint16_t>((driver_control_word & ~rounding_control_bits) |
                                    (caller_word & rounding_control_bits));
}

struct X87CallerState {
  std::uint16_t control_word;
  std::uint16_t status_word;
};

// Saves the caller's control and status words and loads driver_word_for them.
X87CallerState enter_driver_x87_state();

// Puts back the caller's control word and exception flags (so flags raised by
// the driver vanish), leaving the register stack, and so a result in ST(0),
// as it is.
void leave_driver_x87_state(const X87CallerState& caller);

std::uint16_t current_x87_control_word();
void load_x87_control_word(std::uint16_t word);
std::uint16_t current_x87_status_word();

}  // namespace orphy
