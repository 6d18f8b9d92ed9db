// Reads a line mode text the way the Windows BuildCommDCBA call reads it, so
// that the native backend configures the line the same way from the same
// text. The text ends at its first NUL. An optional "COMn" prefix (n from 1,
// then ':' or a space) is skipped; then a text with a comma is the short form
// "9600,n,8,1[,x|p]" (two-digit rates stand for the usual ones: 96 = 9600),
// any other the keyword form "baud=9600 parity=n data=8 stop=1" (plus the
// flow-control keywords to= xon= odsr= octs= dtr= rts= idsr=, on or off).
// Only spaces separate, and the keyword form takes none at either end. A
// keyword text that names no stop bits sets one (two at 110 baud).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orphy {

enum class Parity : char { none = 'n', even = 'e', odd = 'o', mark = 'm', space = 's' };
enum class StopBits { one, one_and_half, two };

// The line values a text sets; a value it does not set stays as it was.
struct LineMode {
  std::optional<std::uint32_t> baud;
  std::optional<Parity> parity;
  std::optional<int> data_bits;  // 5 to 8
  std::optional<StopBits> stop_bits;
};

// Nothing when the text cannot be read; then no value of the line changes.
std::optional<LineMode> read_mode_text(std::string_view text);

}  // namespace orphy
