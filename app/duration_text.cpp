/*
 * Reads a duration as a run of number and unit pairs and adds them up in seconds: 1h30m gives 3600
 * + 1800 = 5400. Pairs may come in any order and may repeat.
 */
#include "app/duration_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace orphy::app {
namespace {

constexpr std::array<std::pair<std::string_view, double>, 4> units{
    {{"ms", 0.001}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0}}};

bool is_digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

std::optional<double> parse_duration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double total = 0;
  for (bool first = true; !text.empty(); first = false) {
    if (!is_digit_or_point(text.front())) return std::nullopt;
    std::size_t digits = 0;
    while (digits < text.size() && is_digit_or_point(text[digits])) ++digits;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, number);
    // from_chars stops at a second point, so 1.2.3 is refused here.
    if (error != std::errc{} || end != text.data() + digits) return std::nullopt;
    text.remove_prefix(digits);
    std::size_t letters = 0;
    while (letters < text.size() && !is_digit_or_point(text[letters])) ++letters;
    const std::string_view unit = text.substr(0, letters);
    text.remove_prefix(letters);
    double scale = 0;
    // A bare number is seconds, and stands alone: "1h30" is refused.
    if (unit.empty() && first && text.empty()) scale = 1.0;
    // Units match exactly; an unknown one leaves scale at 0 and is refused, as in 1e5, whose unit
    // would be e.
    for (const auto& [name, seconds] : units)
      if (name == unit) scale = seconds;
    if (scale == 0) return std::nullopt;
    total += number * scale;
  }
  // Very long numbers can still overflow to infinity when scaled or added.
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

}  // namespace orphy::app
