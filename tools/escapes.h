// Byte texts written on a command line and in the log: \r \n \t \0 \\ and
// \xHH stand for the bytes they name; every other character is itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orphy::box {

// Nothing when the text holds an escape it does not know (or a lone '\').
std::optional<std::string> decode_escapes(std::string_view text);

// The reverse, for the log: printable ASCII as itself, the rest escaped.
std::string encode_escapes(std::string_view bytes);

}  // namespace orphy::box
