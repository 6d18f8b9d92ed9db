// Numbers typed on the command line, read with the locale's decimal separator.
#pragma once

#include <string_view>

namespace orphy {

enum class NumberStatus {
  number,
  not_a_number,
  overflow,  // a number, but beyond the largest double
};

struct NumberReading {
  NumberStatus status;
  double value;  // meaningful for NumberStatus::number only
};

// Blanks (0x20 only) around an optionally signed decimal with an optional
// exponent ("E", optional sign, digits, possibly none). Only decimal_separator
// is a decimal point. Exponent digits are taken while the exponent is below
// 500; a digit left over makes the text no number.
NumberReading read_number(std::string_view text, char decimal_separator);

}  // namespace orphy
