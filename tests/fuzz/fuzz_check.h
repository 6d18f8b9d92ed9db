// A failed check ends the fuzz run, naming the check and showing the input
// that broke it; libFuzzer also keeps that input as a crash file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orphy::fuzz {

// Set by each target at the start of an input.
inline std::string_view current_input;

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "check failed: %s (%s:%d)\ninput (%zu bytes): \"", condition, file, line,
               current_input.size());
  for (const char c : current_input.substr(0, 400)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", byte);
    }
  }
  std::fputs(current_input.size() > 400 ? "\"...\n" : "\"\n", stderr);
  std::abort();
}

}  // namespace orphy::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::orphy::fuzz::check_failed(#condition, __FILE__, __LINE__))
