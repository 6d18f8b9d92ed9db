// A second opinion on decimal texts for the fuzz targets: which texts are
// numbers, written as plain scans independent of the driver's readers, and
// their values from the C library's correctly rounded strtod.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orphy::fuzz {

// A command-line number (blanks, sign, digits with `separator`, an exponent
// whose digits stop at 500) rewritten for strtod, or nothing when the text is
// no number.
std::optional<std::string> command_line_number_for_strtod(std::string_view text, char separator);

// The number characters of a reply (an optional sign, then digits with at
// most one '.') rewritten for strtod, or nothing when they are no number.
std::optional<std::string> reply_number_for_strtod(std::string_view kept);

double strtod_value(const std::string& text);

// The driver reads in extended precision and rounds once, so it may differ
// from strtod in the last bits of long texts, never more.
bool agrees_with_strtod(double driver_value, double strtod_result);

// Beside the largest double, where one rounding more or less decides between
// a value and an overflow.
bool at_the_overflow_edge(const std::string& text);

}  // namespace orphy::fuzz
