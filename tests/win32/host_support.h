// What the host tests share: the five builds loaded as modules (the way a
// host does it, a plain LoadLibraryA), entry points looked up by name or
// ordinal, called through their convention with every promise checked, and
// the transcript of the simulated box.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/entry_signatures.h"
#include "tests/win32/native_call.h"

namespace orphy::host_test {

// A host's own x87 habits: MSVC's 53-bit precision, the same rounding
// upward, and Delphi's word with invalid, zero-divide and overflow unmasked.
inline constexpr std::uint16_t host_word_msvc = 0x027F;
inline constexpr std::uint16_t host_word_53_bit_round_up = 0x0A7F;
inline constexpr std::uint16_t host_word_delphi = 0x1332;

// The build for `port`, loaded from the folder of this test program.
HMODULE build_module(int port);
std::string program_folder();

// The value an entry point is expected to hand back.
struct Expected {
  ResultKind kind;
  std::int32_t integer = 0;
  double real = 0.0;
  std::string text;
};
Expected answers_integer(std::int32_t value);
Expected answers_real(double value);
Expected answers_text(std::string value);
Expected points_at(double value);

struct Probe {
  const char* name;
  std::vector<Argument> arguments;
  Expected expected;
};

// What came back, read according to the signature.
struct Answer {
  CallRecord record;
  std::int32_t integer = 0;
  double real = 0.0;
  const char* text = nullptr;
  const double* pointer = nullptr;
};

// Calls through `signature`'s convention, checking what every entry point
// promises (stack bytes removed, callee-saved registers, result alone on the
// x87 stack as a double, control word and flags as the caller had them).
Answer call_entry(const void* address, const Signature& signature, const std::vector<Argument>& arguments,
                  std::uint16_t control_word);

// Calls the probe's name, then each ordinal of that name, and checks the
// answers against the expected value.
void run_probe(HMODULE module, const Probe& probe);

// Calls a name once (its result unchecked beyond the convention) and gives
// the answer back.
Answer call_name(HMODULE module, const char* name, const std::vector<Argument>& arguments);

// The byte transcript the simulated box keeps; empty text when none.
class BoxTranscript {
 public:
  explicit BoxTranscript(std::string windows_path) : path_(std::move(windows_path)) {}
  // Bytes received since the last call.
  std::string take_new();

 private:
  std::string path_;
  std::size_t seen_ = 0;
};

// The environment variable, or "" when unset.
std::string environment_text(const char* name);
// "/a/b" as Wine sees it ("Z:\a\b"); other paths unchanged.
std::string windows_path(const std::string& path);

}  // namespace orphy::host_test
