// Reading the number characters of a reply as a decimal number, the way
// read_reply_value needs it: extended precision, one rounding to double.
#pragma once

#include <string_view>

namespace orphy {

struct ReplyNumber {
  enum class Kind { value, not_a_number, overflow };
  Kind kind;
  double value;  // meaningful for Kind::value only
};

// An optional '+' or '-', then at least one character, all digits but at most
// one '.' ('.' alone is 0, '5.' is 5). Anything else is not a number.
ReplyNumber read_reply_number(std::string_view text);

}  // namespace orphy
