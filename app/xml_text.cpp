/*
 * Turns bytes of uncertain encoding into escaped UTF-8 for XML. The whole text is first tested as
 * UTF-8; depending on the result, it is decoded by next_utf8 or byte by byte as Windows-1252.
 * Either way each character goes through append_escaped, which escapes or replaces it before
 * append_utf8 encodes it. shown_length makes the same choice of encoding, so its count matches.
 */
#include "app/xml_text.h"

#include <array>
#include <cstdint>
#include <optional>

namespace orphy::app {
namespace {

constexpr char32_t replacement = 0xFFFD;

// 0x80..0x9F of Windows-1252; the five holes become U+FFFD.
constexpr std::array<char32_t, 32> windows_1252_high{
    0x20AC, replacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,      replacement, 0x017D, replacement, replacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, replacement, 0x017E, 0x0178};

// The character starting at `at`, or nothing when the bytes there are not
// strict UTF-8 (overlong forms, surrogates and values past U+10FFFF refused).
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return char32_t{lead};
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this length. It exposes overlong forms: C0 AF decodes to 0x2F,
  // below 0x80, and is refused.
  char32_t lowest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a character.
    return std::nullopt;
  }
  // Must come before the loop, which would otherwise read past the end of a sequence cut short.
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  // The position moves only on success, so a failed call leaves it at the offending character.
  at += length;
  return value;
}

bool is_utf8(std::string_view text) {
  // One bad byte decides for the whole text, so the two encodings are never mixed within it.
  for (std::size_t at = 0; at < text.size();)
    if (!next_utf8(text, at)) return false;
  return true;
}

char32_t from_windows_1252(unsigned char byte) {
  // Outside 0x80 to 0x9F, Windows-1252 bytes equal their code points: 0xE9 is U+00E9.
  return byte >= 0x80 && byte < 0xA0 ? windows_1252_high[byte - 0x80] : char32_t{byte};
}

bool allowed_in_xml(char32_t c) {
  // Surrogates need no test here, because neither decoder produces them.
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return c != 0xFFFE && c != 0xFFFF;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: append_utf8(out, allowed_in_xml(c) ? c : replacement);
  }
}

}  // namespace

std::string xml_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  if (is_utf8(bytes)) {
    // The dereference relies on is_utf8 having accepted these same bytes; each call also advances
    // the position.
    for (std::size_t at = 0; at < bytes.size();) append_escaped(out, *next_utf8(bytes, at));
  } else {
    for (const char b : bytes) append_escaped(out, from_windows_1252(static_cast<unsigned char>(b)));
  }
  return out;
}

std::size_t shown_length(std::string_view bytes) {
  if (!is_utf8(bytes)) return bytes.size();
  std::size_t count = 0;
  // Counts the bytes that are not continuation bytes, so C3 A9 counts once. An escaped & also
  // counts as one character, not as the five of its entity.
  for (const char b : bytes) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
  return count;
}

}  // namespace orphy::app
