// Calls a function of a loaded module exactly as a 32-bit host does: the
// arguments placed in EAX, EDX and on the stack by hand, a chosen x87
// control word loaded, and everything the convention promises recorded on
// the way back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orphy::host_test {

enum class Convention { register_convention, stdcall_convention, pascal_convention };

struct Argument {
  enum class Kind { integer, real, pointer };
  Kind kind;
  std::int32_t integer = 0;
  double real = 0.0;
  const void* pointer = nullptr;
};

inline Argument integer(std::int32_t value) { return {Argument::Kind::integer, value, 0.0, nullptr}; }
inline Argument real(double value) { return {Argument::Kind::real, 0, value, nullptr}; }
inline Argument pointer(const void* value) { return {Argument::Kind::pointer, 0, 0.0, value}; }

struct CallRecord {
  std::uint32_t eax = 0;
  std::int32_t stack_bytes_removed = 0;
  bool callee_saved_kept = false;  // EBX, ESI, EDI, EBP
  std::uint16_t control_word_before = 0;
  std::uint16_t control_word_after = 0;
  std::uint16_t exception_flags_after = 0;
  int x87_depth_after_return = 0;
  int x87_depth_after_pop = 0;
  long double popped = 0.0L;  // ST(0), popped whole when a real result was asked for
};

// Places `arguments` (in declared order) as `convention` wants them, loads
// `control_word` with clear exception flags, calls `target`, and pops ST(0)
// when `pops_real` says the result is a real.
CallRecord call_native(const void* target, Convention convention, const std::vector<Argument>& arguments,
                       std::uint16_t control_word, bool pops_real);

// The control word the host test program runs with.
std::uint16_t program_control_word();

}  // namespace orphy::host_test
