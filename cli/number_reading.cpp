#include "cli/number_reading.h"

#include <cmath>
#include <cstdint>

#include "device/extended_math.h"

namespace orphy {

namespace {

constexpr std::int64_t exponent_limit = 500;
// Below this power, ten to its opposite leaves the extended range.
constexpr std::int64_t lowest_exact_path_power = -4900;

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

  // Arguments of thousands of characters (Linux passes them) can leave the
  // extended range: the integer of more than 4932 significant digits, or ten
  // to the power of more than 4900 fraction digits.
  const std::int64_t power = exponent - fraction_digits;
  DecimalResult scaled{};
  if (std::isinf(digits) || power < lowest_exact_path_power) {
    scaled = scale_leading_digits(mantissa, decimal_separator, exponent);
    if (negative) scaled.value = -scaled.value;
  } else {
    scaled = scale_decimal(negative ? -digits : digits, power);
  }
  if (scaled.overflow) return {NumberStatus::overflow, 0.0};
  return {NumberStatus::number, scaled.value};
}

}  // namespace orphy
