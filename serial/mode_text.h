// Reads a line mode text the way the Windows BuildCommDCBA call reads it, so
// that the native backend configures the line the same way from the same
// text. Two forms are understood:
//   keywords   "baud=9600 parity=n data=8 stop=1" (plus the flow-control
//              keywords to= xon= odsr= octs= dtr= rts= idsr=, accepted and
//              left to the caller)
//   short      "9600,n,8,1" with an optional fourth comma and x or p for the
//              handshake; two-digit rates stand for the usual ones (96 = 9600)
// An optional leading "COMn:" is skipped. The text ends at its first NUL.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orphy {

enum class Parity : char { none = 'n', even = 'e', odd = 'o', mark = 'm', space = 's' };
enum class StopBits { one, one_and_half, two };

// The line values a text names; a value it does not name stays as it was.
struct LineMode {
  std::optional<std::uint32_t> baud;
  std::optional<Parity> parity;
  std::optional<int> data_bits;  // 5 to 8
  std::optional<StopBits> stop_bits;
};

// Nothing when the text cannot be read; then no value of the line changes.
std::optional<LineMode> read_mode_text(std::string_view text);

}  // namespace orphy
