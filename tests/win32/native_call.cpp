/*
 * Calls a native function under a chosen calling convention and records what it did to the
 * registers, the stack and the x87 unit. call_native lays the arguments out as register and stack
 * words, copies them into globals, runs the assembly thunk and builds a CallRecord from the
 * globals the thunk wrote. Since those globals are shared, calls must not overlap or nest. The
 * thunk saves and restores the program's own registers, stack pointer and control word around the
 * call.
 */
#include "tests/win32/native_call.h"

#include <cstring>
#include <stdexcept>

namespace orphy::host_test {
namespace {

// EAX and EDX hold these values when no argument occupies them, so a callee that reads a register
// it was not given gets a conspicuous number instead of a plausible leftover.
constexpr std::uint32_t poison_eax = 0x0BADCAFE;
constexpr std::uint32_t poison_edx = 0x0DEFACED;
// The four sentinels are written again as literals in the assembly, which loads them before the
// call; call_native compares against these constants afterwards. Change both places together.
constexpr std::uint32_t sentinel_ebx = 0xB0B0B0B0;
constexpr std::uint32_t sentinel_esi = 0x51515151;
constexpr std::uint32_t sentinel_edi = 0xD1D1D1D1;
constexpr std::uint32_t sentinel_ebp = 0xB5B5B5B5;
// Eight words leave room for four reals, as each takes two.
constexpr int max_stack_words = 8;

}  // namespace
}  // namespace orphy::host_test

// What the thunk below reads and writes; one call at a time.
extern "C" {
// C linkage gives these globals the plain names the assembly refers to, with the leading
// underscore of 32-bit Windows symbols.
const void* orphy_thunk_target;
std::uint32_t orphy_thunk_eax;
std::uint32_t orphy_thunk_edx;
std::uint32_t orphy_thunk_stack[orphy::host_test::max_stack_words];  // [0] just above the return address
std::uint32_t orphy_thunk_stack_words;
std::uint16_t orphy_thunk_control_word;
std::uint32_t orphy_thunk_pop_real;

// The program's control word is loaded back before the pop and again at the end, because fnstenv
// masks all x87 exceptions once it has stored the environment.
std::uint16_t orphy_thunk_program_control_word;
// ESP is restored from here and not by counting, so the thunk returns properly even when the
// callee removed the wrong number of bytes.
std::uint32_t orphy_thunk_saved_esp;
std::uint32_t orphy_thunk_esp_before;
std::uint32_t orphy_thunk_esp_after;
std::uint32_t orphy_thunk_eax_out;
std::uint32_t orphy_thunk_ebx_out;
std::uint32_t orphy_thunk_esi_out;
std::uint32_t orphy_thunk_edi_out;
std::uint32_t orphy_thunk_ebp_out;
// Read back from the processor after loading, because reserved bits may not return as requested.
// Comparing this with the word after the call avoids a false difference.
std::uint16_t orphy_thunk_control_word_before;
std::uint16_t orphy_thunk_control_word_after;
std::uint16_t orphy_thunk_status_word_after;
// In 32-bit protected mode fnstenv stores 28 bytes, hence seven words.
std::uint32_t orphy_thunk_environment_after[7];
std::uint32_t orphy_thunk_environment_after_pop[7];
long double orphy_thunk_popped;

// Stack words are pushed from the last to the first: with three words, elements 2, 1 and 0 go in
// that order, so element 0 ends up just above the return address.
void orphy_thunk_call();
}

// EBP is one of the registers under test, so nothing here may lean on it:
// every value lives in a global. The x87 words are read with the no-wait
// forms, and the flags cleared before the next x87 instruction, so that a
// flag the callee leaves pending under an unmasked control word is seen
// here instead of trapping.
__asm__(
    ".text\n"
    ".globl _orphy_thunk_call\n"
    "_orphy_thunk_call:\n"
    "  pushl %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  fnstcw _orphy_thunk_program_control_word\n"
    "  movl %esp, _orphy_thunk_saved_esp\n"
    "  movl _orphy_thunk_stack_words, %ecx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl _orphy_thunk_stack-4(,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  fnclex\n"
    "  fldcw _orphy_thunk_control_word\n"
    "  fnstcw _orphy_thunk_control_word_before\n"
    "  movl $0xB0B0B0B0, %ebx\n"
    "  movl $0x51515151, %esi\n"
    "  movl $0xD1D1D1D1, %edi\n"
    "  movl $0xB5B5B5B5, %ebp\n"
    "  movl _orphy_thunk_eax, %eax\n"
    "  movl _orphy_thunk_edx, %edx\n"
    "  movl $0x0C0FFEE0, %ecx\n"
    "  movl %esp, _orphy_thunk_esp_before\n"
    "  call *_orphy_thunk_target\n"
    "  movl %esp, _orphy_thunk_esp_after\n"
    "  movl %eax, _orphy_thunk_eax_out\n"
    "  movl %ebx, _orphy_thunk_ebx_out\n"
    "  movl %esi, _orphy_thunk_esi_out\n"
    "  movl %edi, _orphy_thunk_edi_out\n"
    "  movl %ebp, _orphy_thunk_ebp_out\n"
    "  fnstcw _orphy_thunk_control_word_after\n"
    "  fnstsw _orphy_thunk_status_word_after\n"
    "  fnstenv _orphy_thunk_environment_after\n"
    "  fnclex\n"
    "  fldcw _orphy_thunk_program_control_word\n"
    "  cmpl $0, _orphy_thunk_pop_real\n"
    "  je 3f\n"
    "  fstpt _orphy_thunk_popped\n"
    "3:\n"
    "  fnstenv _orphy_thunk_environment_after_pop\n"
    "  fldcw _orphy_thunk_program_control_word\n"
    "  movl _orphy_thunk_saved_esp, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace orphy::host_test {
namespace {

// Registers in use, whatever the stack top: tag 3 is empty.
int x87_depth(const std::uint32_t* environment) {
  const std::uint32_t tags = environment[2];
  int depth = 0;
  for (int i = 0; i < 8; ++i) {
    // The tag word has two bits per register. One value pushed on an empty unit occupies physical
    // register 7 and leaves the tags at 0x3FFF, so the loop counts 1.
    if (((tags >> (2 * i)) & 3u) != 3u) ++depth;
  }
  return depth;
}

// Words are appended in order of rising address, so callers choose the order of the arguments
// while the halves of a real keep theirs.
void push_words(std::vector<std::uint32_t>& words, const Argument& argument) {
  switch (argument.kind) {
    case Argument::Kind::integer:
      words.push_back(static_cast<std::uint32_t>(argument.integer));
      break;
    case Argument::Kind::pointer:
      words.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(argument.pointer)));
      break;
    case Argument::Kind::real: {
      std::uint32_t halves[2];
      // Copying the bytes avoids reading a double through an integer pointer. For 2.5 the halves
      // are 0x00000000 and 0x40040000.
      std::memcpy(halves, &argument.real, sizeof halves);
      words.push_back(halves[0]);  // low-order half at the lower address
      words.push_back(halves[1]);
      break;
    }
  }
}

}  // namespace

std::uint16_t program_control_word() {
  std::uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

CallRecord call_native(const void* target, Convention convention, const std::vector<Argument>& arguments,
                       std::uint16_t control_word, bool pops_real) {
  std::vector<std::uint32_t> words;  // from the return address upward
  std::uint32_t registers[2] = {poison_eax, poison_edx};
  int registers_used = 0;
  switch (convention) {
    // Integers and pointers take EAX, then EDX, and reals go to the stack. An integer followed by
    // a real gives EAX the integer, leaves the poison in EDX and uses two stack words.
    case Convention::register_convention:
      for (const Argument& a : arguments) {
        if (a.kind == Argument::Kind::real) {
          push_words(words, a);
        } else {
          if (registers_used == 2) throw std::logic_error("no entry point takes a third register argument");
          push_words(words, a);
          // push_words does the conversion to a word, which is then moved off the stack list into
          // the next free register.
          registers[registers_used++] = words.back();
          words.pop_back();
        }
      }
      break;
    case Convention::stdcall_convention:
      for (const Argument& a : arguments) push_words(words, a);
      break;
    case Convention::pascal_convention:
      // Pascal pushes from left to right, so the first argument ends farthest from the return
      // address. Walking backwards puts the last argument at the lowest address, the opposite of
      // stdcall above.
      for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) push_words(words, *a);
      break;
  }
  // Must come before the copy below, which writes into a global array of fixed size.
  if (words.size() > max_stack_words) throw std::logic_error("too many stack words");

  orphy_thunk_target = target;
  orphy_thunk_eax = registers[0];
  orphy_thunk_edx = registers[1];
  for (std::size_t i = 0; i < words.size(); ++i) orphy_thunk_stack[i] = words[i];
  orphy_thunk_stack_words = static_cast<std::uint32_t>(words.size());
  orphy_thunk_control_word = control_word;
  orphy_thunk_pop_real = pops_real ? 1 : 0;
  orphy_thunk_call();

  CallRecord record;
  record.eax = orphy_thunk_eax_out;
  // Both values of ESP are taken around the call, after the arguments were pushed, so the
  // difference is what the callee removed beyond its return address: 8 for two stdcall words, 0 if
  // the caller has to clean up.
  record.stack_bytes_removed = static_cast<std::int32_t>(orphy_thunk_esp_after - orphy_thunk_esp_before);
  record.callee_saved_kept = orphy_thunk_ebx_out == sentinel_ebx && orphy_thunk_esi_out == sentinel_esi &&
                             orphy_thunk_edi_out == sentinel_edi && orphy_thunk_ebp_out == sentinel_ebp;
  record.control_word_before = orphy_thunk_control_word_before;
  record.control_word_after = orphy_thunk_control_word_after;
  // The low six bits are the exception flags, including the one for an inexact result, so a callee
  // that rounds anything has to clear up after itself.
  record.exception_flags_after = orphy_thunk_status_word_after & 0x3F;
  record.x87_depth_after_return = x87_depth(orphy_thunk_environment_after);
  record.x87_depth_after_pop = x87_depth(orphy_thunk_environment_after_pop);
  // The thunk writes this only when asked to pop; otherwise it still holds the value of an earlier
  // call, so it is meaningful only with pops_real set.
  record.popped = orphy_thunk_popped;
  return record;
}

}  // namespace orphy::host_test
