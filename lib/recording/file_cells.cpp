/*
 * Turns single values into the text of table cells, and format names into formats and back. The
 * append functions add to the end of the line and write no separator after a cell; that is left to
 * the caller. One TableStyle must serve a whole file, because its separator and decimal mark are
 * chosen as a pair: a decimal comma goes with semicolons, so numbers need no quotes.
 */
#include "lib/recording/file_cells.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace orphy::recording {

TableStyle style_of(orphy_file_format format) {
  switch (format) {
    case ORPHY_FILE_TSV:
      return {'\t', '.'};
    case ORPHY_FILE_CSV_SEMICOLON:
      return {';', ','};
    case ORPHY_FILE_CSV:
      break;
  }
  // Plain CSV ends up here, and so does a value outside the cases.
  return {',', '.'};
}

namespace {

constexpr std::array<std::pair<std::string_view, orphy_file_format>, 3> format_names{
    {{"csv", ORPHY_FILE_CSV}, {"tsv", ORPHY_FILE_TSV}, {"csv-semicolon", ORPHY_FILE_CSV_SEMICOLON}}};

}  // namespace

bool parse_table_format(std::string_view name, orphy_file_format& format) {
  for (const auto& [known, value] : format_names) {
    if (known != name) continue;
    format = value;
    return true;
  }
  return false;
}

const char* format_name(orphy_file_format format) {
  // The names view string literals, which end in NUL, so data() works as a C string.
  for (const auto& [name, value] : format_names)
    if (value == format) return name.data();
  return nullptr;
}

namespace {

void append_with_decimal(std::string& line, const char* begin, const char* end, const TableStyle& style) {
  for (const char* c = begin; c != end; ++c) line += *c == '.' ? style.decimal : *c;
}

}  // namespace

void append_number(std::string& line, double value, const TableStyle& style, bool with_point) {
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return;
  append_with_decimal(line, text.data(), end, style);
  // The search runs on the text before the decimal mark is swapped. It looks for e too, since
  // "1e+20" with ".0" behind it would no longer be a number; 3 becomes "3.0" or "3,0".
  if (with_point && std::string_view(text.data(), static_cast<std::size_t>(end - text.data())).find_first_of(".e") ==
                        std::string_view::npos) {
    line += style.decimal;
    line += '0';
  }
}

void append_fixed(std::string& line, double value, int decimals, const TableStyle& style) {
  std::array<char, 48> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
  // A number too long for the buffer, such as 1e300 written out in full, appends nothing.
  if (error != std::errc{}) return;
  append_with_decimal(line, text.data(), end, style);
}

void append_text(std::string& line, std::string_view text, const TableStyle& style) {
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  const bool quoted = text.find_first_of(std::string{style.separator, '"', '\n', '\r'}) != std::string_view::npos;
  if (quoted) line += '"';
  // The apostrophe goes inside the quotes, where it is part of the cell's text: =a"b becomes
  // "'=a""b".
  if (formula) line += '\'';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  if (quoted) line += '"';
}

int decimals_for(double interval_seconds) {
  for (int decimals = 0; decimals < 6; ++decimals) {
    const double scaled = interval_seconds * std::pow(10.0, decimals);
    // Powers of ten times a binary fraction rarely land exactly on a whole number, hence the
    // tolerance, which grows with the number. For 0.112 the steps give 0.112, 1.12, 11.2 and 112,
    // so the answer is 3.
    if (std::abs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return decimals;
  }
  return 6;
}

}  // namespace orphy::recording
