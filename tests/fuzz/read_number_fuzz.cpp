// Numbers typed on the command line: any bytes, either decimal separator,
// exponents at and beyond their limit, arguments of thousands of characters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/number_reading.h"
#include "tests/fuzz/decimal_oracle.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  orphy::fuzz::current_input = std::string_view(reinterpret_cast<const char*>(data), size);
  // The first byte picks the locale's separator; the rest is the argument.
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  using orphy::NumberStatus;
  const orphy::NumberReading reading = orphy::read_number(text, separator);
  const auto c_text = orphy::fuzz::command_line_number_for_strtod(text, separator);
  if (!c_text) {
    FUZZ_CHECK(reading.status == NumberStatus::not_a_number);
    return 0;
  }
  FUZZ_CHECK(reading.status != NumberStatus::not_a_number);
  if (orphy::fuzz::at_the_overflow_edge(*c_text)) return 0;

  const double expected = orphy::fuzz::strtod_value(*c_text);
  if (std::isinf(expected)) {
    FUZZ_CHECK(reading.status == NumberStatus::overflow);
    return 0;
  }
  FUZZ_CHECK(reading.status == NumberStatus::number);
  FUZZ_CHECK(orphy::fuzz::agrees_with_strtod(reading.value, expected));
  return 0;
}
