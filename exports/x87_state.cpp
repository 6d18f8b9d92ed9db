#include "exports/x87_state.h"

namespace orphy {

namespace {

// The environment as FNSTENV stores it with a 32-bit operand size (the same
// 28 bytes on i386 and x86-64).
struct X87Environment {
  std::uint32_t control_word;
  std::uint32_t status_word;
  std::uint32_t tag_word;
  std::uint32_t instruction_pointer;
  std::uint32_t instruction_selector;
  std::uint32_t operand_pointer;
  std::uint32_t operand_selector;
};

// Exception flags, stack fault, error summary and busy come from the caller;
// condition codes and the stack top stay as the driver leaves them.
constexpr std::uint32_t caller_status_bits = 0x80FF;

}  // namespace

std::uint16_t current_x87_control_word() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void load_x87_control_word(std::uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

std::uint16_t current_x87_status_word() {
  std::uint16_t word;
  __asm__ volatile("fnstsw %0" : "=m"(word));
  return word;
}

X87CallerState enter_driver_x87_state() {
  const X87CallerState caller{current_x87_control_word(), current_x87_status_word()};
  // Unmasked flags the caller left pending would trap on our first
  // instruction; clear them while we run, they come back on the way out.
  __asm__ volatile("fnclex" : : : "memory");
  const std::uint16_t driver_word = driver_word_for(caller.control_word);
  __asm__ volatile("fldcw %0" : : "m"(driver_word) : "memory");
  return caller;
}

void leave_driver_x87_state(const X87CallerState& caller) {
  X87Environment environment;
  __asm__ volatile("fnstenv %0" : "=m"(environment));
  environment.control_word = (environment.control_word & 0xFFFF0000u) | caller.control_word;
  environment.status_word =
      (environment.status_word & ~caller_status_bits) | (caller.status_word & caller_status_bits);
  __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
}

}  // namespace orphy
