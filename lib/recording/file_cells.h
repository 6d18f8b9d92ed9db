// Cells of the recording files: the three formats, numbers with a point or
// a comma, texts quoted when they must be and guarded against spreadsheets
// that would run them as formulas.
#pragma once

#include <string>
#include <string_view>

#include "orphy/orphy.h"

namespace orphy::recording {

struct TableStyle {
  char separator;
  char decimal;
};

TableStyle style_of(orphy_file_format format);
// "csv", "tsv", "csv-semicolon"; false for any other name.
bool parse_table_format(std::string_view name, orphy_file_format& format);
const char* format_name(orphy_file_format format);

// Appends the shortest text that reads back as the same double; with
// `with_point`, a whole number keeps a decimal separator ("1.0"), so that a
// column of volts reads as decimals even when each value is whole.
void append_number(std::string& line, double value, const TableStyle& style, bool with_point = false);
// Appends value with exactly `decimals` digits after the separator.
void append_fixed(std::string& line, double value, int decimals, const TableStyle& style);
// Appends a text cell: a leading = + - @ TAB or CR gets an apostrophe in
// front (a spreadsheet shows it as text); a cell holding the separator, a
// quote or a line end is quoted.
void append_text(std::string& line, std::string_view text, const TableStyle& style);

// Digits after the point that show every multiple of the interval exactly
// (0.5 -> 1, 0.112 -> 3), at most 6.
int decimals_for(double interval_seconds);

}  // namespace orphy::recording
