/*
 * Rewrites decimal texts into a form strtod takes whole, and compares a driver's value with
 * strtod's. The two rewriting functions scan the text left to right and give nothing as soon as it
 * breaks their grammar. A caller passes a rewritten text on to strtod_value and
 * at_the_overflow_edge, neither of which checks its input. No state is kept between calls.
 */
#include "tests/fuzz/decimal_oracle.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace orphy::fuzz {
namespace {

constexpr std::string_view digits = "0123456789";

// The run of digits at `at`, and `at` moved past it.
std::string_view digit_run(std::string_view text, std::size_t& at) {
  // With digits up to the end the search gives npos, so the minimum turns that into the text's
  // size.
  const std::size_t end = std::min(text.find_first_not_of(digits, at), text.size());
  const std::string_view run = text.substr(at, end - at);
  at = end;
  return run;
}

// Exponent digits are taken while the exponent is below 500: whatever the
// leading zeros, at most three significant digits, or four starting below 500.
std::optional<int> exponent_value(std::string_view run) {
  const std::size_t first = run.find_first_not_of('0');
  const std::string_view significant = first == std::string_view::npos ? std::string_view() : run.substr(first);
  if (significant.size() > 4) return std::nullopt;
  const int value = significant.empty() ? 0 : std::atoi(std::string(significant).c_str());
  // The first three of four digits must stay below 500: 4999 gives 499 and passes, 5000 gives 500
  // and is refused.
  if (significant.size() == 4 && value / 10 >= 500) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> command_line_number_for_strtod(std::string_view text, char separator) {
  // Only spaces are trimmed; a tab stays in the body and fails the scan.
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(first, last - first + 1);

  std::size_t at = 0;
  std::string c_text;
  if (at < body.size() && (body[at] == '+' || body[at] == '-')) c_text += body[at++];
  const std::string_view whole = digit_run(body, at);
  bool has_separator = false;
  std::string_view fraction;
  if (at < body.size() && body[at] == separator) {
    has_separator = true;
    ++at;
    fraction = digit_run(body, at);
  }
  // A lone separator passes and becomes "0.0"; a lone sign or a bare exponent does not.
  if (whole.empty() && !has_separator) return std::nullopt;
  c_text += "0";
  c_text += whole;
  c_text += '.';
  c_text += fraction;
  c_text += '0';

  if (at < body.size() && (body[at] == 'E' || body[at] == 'e')) {
    ++at;
    std::string sign;
    if (at < body.size() && (body[at] == '+' || body[at] == '-')) sign = body[at++];
    // An 'E' without digits counts as exponent 0: "1E" becomes "01.0e0".
    const std::optional<int> exponent = exponent_value(digit_run(body, at));
    if (!exponent) return std::nullopt;
    c_text += 'e' + sign + std::to_string(*exponent);
  }
  // Leftover characters, such as a second separator, make the whole text no number.
  if (at != body.size()) return std::nullopt;
  return c_text;
}

std::optional<std::string> reply_number_for_strtod(std::string_view kept) {
  std::string c_text;
  if (!kept.empty() && (kept[0] == '+' || kept[0] == '-')) {
    c_text += kept[0];
    kept.remove_prefix(1);
  }
  if (kept.empty()) return std::nullopt;
  if (kept.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  const std::size_t point = kept.find('.');
  if (point != std::string_view::npos && kept.find('.', point + 1) != std::string_view::npos) return std::nullopt;
  // '.' alone is 0 and '5.' is 5: padding with zeros keeps strtod's reading.
  c_text += '0';
  c_text += kept;
  if (point != std::string_view::npos) c_text += '0';
  return c_text;
}

double strtod_value(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool agrees_with_strtod(double driver_value, double strtod_result) {
  if (!std::isfinite(driver_value) || !std::isfinite(strtod_result)) return false;
  const double difference = std::fabs(driver_value - strtod_result);
  // Near zero the relative bound shrinks below the spacing of subnormal doubles, so a few of the
  // smallest steps are allowed too.
  return difference <= 1e-12 * std::fabs(strtod_result) || difference <= 4 * DBL_TRUE_MIN;
}

bool at_the_overflow_edge(const std::string& text) {
  // Where long double has the wider range, a value just past DBL_MAX stays finite here and can be
  // compared.
  const long double magnitude = std::fabs(std::strtold(text.c_str(), nullptr));
  return magnitude >= DBL_MAX * (1 - 1e-12L) && magnitude <= DBL_MAX * (1 + 1e-12L);
}

}  // namespace orphy::fuzz
