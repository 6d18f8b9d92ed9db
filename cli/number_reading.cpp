#include "cli/number_reading.h"

#include <cmath>
#include <cstdint>

#include "device/extended_math.h"

namespace orphy {

namespace {

constexpr std::int64_t exponent_limit = 500;
constexpr int kept_significant_digits = 19;  // below 2^64: exact in extended

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ >= text_.size(); }
  bool next_is(char c) const { return !at_end() && text_[at_] == c; }
  bool next_is_digit() const { return !at_end() && is_digit(text_[at_]); }
  int take_digit() { return text_[at_++] - '0'; }
  std::size_t position() const { return at_; }
  bool take(char c) {
    if (!next_is(c)) return false;
    ++at_;
    return true;
  }
  void skip_blanks() {
    while (take(' ')) {
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A mantissa of more than 4932 significant digits leaves the extended range
// as one integer (Linux passes such arguments): its 19 leading significant
// digits and the power of ten they stand at give the same double but for
// pathological ties.
DecimalResult scale_leading_digits(std::string_view mantissa, char decimal_separator, std::int64_t exponent,
                                   bool negative) {
  std::uint64_t leading = 0;
  int kept = 0;
  bool after_separator = false;
  for (const char c : mantissa) {
    if (c == decimal_separator) {
      after_separator = true;
      continue;
    }
    if (kept < kept_significant_digits) {
      if (leading != 0 || c != '0') {
        leading = leading * 10 + static_cast<std::uint64_t>(c - '0');
        ++kept;
      }
      if (after_separator) --exponent;
    } else if (!after_separator) {
      ++exponent;
    }
  }
  const auto value = static_cast<long double>(leading);
  return scale_decimal(negative ? -value : value, exponent);
}

}  // namespace

NumberReading read_number(std::string_view text, char decimal_separator) {
  constexpr NumberReading no_number{NumberStatus::not_a_number, 0.0};
  Cursor cursor(text);
  cursor.skip_blanks();

  const bool negative = cursor.take('-');
  if (!negative) cursor.take('+');

  // Every digit, before and after the separator, goes into one integer held
  // in extended precision; the power of ten is applied once at the end.
  long double digits = 0.0L;
  const std::size_t mantissa_start = cursor.position();
  bool mantissa_seen = false;
  std::int64_t fraction_digits = 0;
  while (cursor.next_is_digit()) {
    digits = digits * 10.0L + cursor.take_digit();
    mantissa_seen = true;
  }
  if (cursor.take(decimal_separator)) {
    mantissa_seen = true;
    while (cursor.next_is_digit()) {
      digits = digits * 10.0L + cursor.take_digit();
      ++fraction_digits;
    }
  }
  if (!mantissa_seen) return no_number;
  const std::string_view mantissa = text.substr(mantissa_start, cursor.position() - mantissa_start);

  std::int64_t exponent = 0;
  if (cursor.take('E') || cursor.take('e')) {
    const bool negative_exponent = cursor.take('-');
    if (!negative_exponent) cursor.take('+');
    while (cursor.next_is_digit() && exponent < exponent_limit) exponent = exponent * 10 + cursor.take_digit();
    if (negative_exponent) exponent = -exponent;
  }

  cursor.skip_blanks();
  if (!cursor.at_end()) return no_number;

  const DecimalResult scaled = std::isinf(digits)
                                   ? scale_leading_digits(mantissa, decimal_separator, exponent, negative)
                                   : scale_decimal(negative ? -digits : digits, exponent - fraction_digits);
  if (scaled.overflow) return {NumberStatus::overflow, 0.0};
  return {NumberStatus::number, scaled.value};
}

}  // namespace orphy
