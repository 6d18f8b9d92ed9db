/*
 * Translates between raw bytes and their escaped spelling, one character at a time; what the
 * encoder writes, the decoder turns back into the same bytes.
 */
#include "tools/escapes.h"

#include <cstdio>

namespace orphy::box {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> decode_escapes(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none and
    // rejects the whole text.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': bytes += '\r'; break;
      case 'n': bytes += '\n'; break;
      case 't': bytes += '\t'; break;
      case '0': bytes += '\0'; break;
      case '\\': bytes += '\\'; break;
      case 'x': {
        // Both digits must exist: for \x4 the size is 3 and i is 1, so 3 >= 3 rejects it, while
        // \x41 passes and gives 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return bytes;
}

std::string encode_escapes(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    switch (c) {
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\0': text += "\\0"; break;
      case '\\': text += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          text += c;
        } else {
          char hex[5];
          // Without the cast a negative char would be widened to eight hex digits and not fit the
          // buffer.
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          text += hex;
        }
    }
  }
  return text;
}

}  // namespace orphy::box
