// Every finite double printed with format_real reads back as the same double,
// whichever the decimal separator.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/number_reading.h"
#include "cli/real_format.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Digits from the first non-zero one to the last non-zero one of the text's
// mantissa: what the 18-digit rounding kept.
std::size_t significant_digits(std::string_view text, char separator) {
  std::string digits;
  for (const char c : text.substr(0, text.find('E'))) {
    if (c >= '0' && c <= '9') digits += c;
    else FUZZ_CHECK(c == '-' || c == separator);
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return digits.find_last_not_of('0') - first + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  orphy::fuzz::current_input = std::string_view(reinterpret_cast<const char*>(data), size);
  double x;
  std::memcpy(&x, data, sizeof x);
  if (!std::isfinite(x)) return 0;

  for (const char separator : {'.', ','}) {
    const std::string text = orphy::format_real(x, separator);
    FUZZ_CHECK(significant_digits(text, separator) <= 18);

    const orphy::NumberReading reading = orphy::read_number(text, separator);
    FUZZ_CHECK(reading.status == orphy::NumberStatus::number);
    // Zero of either sign prints "0"; every other double comes back bit for bit.
    FUZZ_CHECK(x == 0.0 ? reading.value == 0.0
                        : std::bit_cast<std::uint64_t>(reading.value) == std::bit_cast<std::uint64_t>(x));

    const char other = separator == '.' ? ',' : '.';
    if (text.find(separator) != std::string::npos) {
      FUZZ_CHECK(orphy::read_number(text, other).status == orphy::NumberStatus::not_a_number);
    }
  }
  return 0;
}
