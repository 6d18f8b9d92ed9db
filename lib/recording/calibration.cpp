/*
 * Checks the name, unit and straight line that a caller gives for a channel, and works out such a
 * line from two reference points. Each check hands back a Refusal that tests true when something
 * is wrong, so callers return at the first one. The public functions that can refuse write their
 * results after the last check, which leaves the caller's variables untouched on refusal.
 */
#include "lib/recording/calibration.h"

#include <cmath>
#include <cstdio>

#include "lib/channel_check.h"

namespace orphy::recording {
namespace {

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Valid UTF-8 without control characters, and nothing that would split a
// CSV or TSV header cell or make a spreadsheet read it as a formula.
const char* label_fault(const std::string& text) {
  // Only the first byte is tested for these signs, so a unit such as "m/s-1" passes.
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
    return "must not start with = + - or @";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return "holds a control character";
    if (byte == ',' || byte == ';' || byte == '"') return "holds , ; or \"";
    std::size_t extra = 0;
    // The lead byte tells how many continuation bytes follow: "°" is C2 B0, so extra is 1. C0, C1
    // and anything above F4 never start a valid character and fall through to the refusal.
    if (byte < 0x80) extra = 0;
    else if ((byte & 0xE0) == 0xC0 && byte >= 0xC2) extra = 1;
    else if ((byte & 0xF0) == 0xE0) extra = 2;
    else if ((byte & 0xF8) == 0xF0 && byte <= 0xF4) extra = 3;
    else return "is not UTF-8";
    // Must come before the loop below, which would otherwise read past the end of a text cut
    // inside a character, such as one ending in C2.
    if (i + extra >= text.size()) return "is not UTF-8";
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return "is not UTF-8";
    i += extra + 1;
  }
  return nullptr;
}

Refusal check_label(const char* what, const char* given, std::size_t limit, std::string& made) {
  // Null counts as empty, and an empty text passes. The limit is in bytes, not characters: "°C"
  // uses three.
  made = given ? given : "";
  if (made.size() > limit)
    return refuse(ORPHY_ERR_ARGUMENT, std::string(what) + " longer than " + std::to_string(limit) + " bytes");
  if (const char* fault = label_fault(made)) return refuse(ORPHY_ERR_ARGUMENT, std::string(what) + " " + fault);
  return {};
}

}  // namespace

Refusal line_through(double reading1, double value1, double reading2, double value2, double& scale, double& offset) {
  if (!std::isfinite(reading1) || !std::isfinite(value1) || !std::isfinite(reading2) || !std::isfinite(value2))
    return refuse(ORPHY_ERR_REFUSED, "a reference point is not a finite number");
  // Equal readings would make the division below divide by zero.
  if (reading1 == reading2)
    return refuse(ORPHY_ERR_REFUSED, "the two reference points have the same reading (" + number_text(reading1) +
                                         "): take them at two different values");
  // Readings 1 and 5 for values 0 and 100 give slope 100 / 4 = 25 and intercept 0 - 25 * 1 = -25;
  // reading 5 then converts to 125 - 25 = 100.
  const double slope = (value2 - value1) / (reading2 - reading1);
  const double intercept = value1 - slope * reading1;
  // Finite points can still overflow here, for example when the readings differ by a tiny amount,
  // so the results are tested as well as the inputs.
  if (!std::isfinite(slope) || !std::isfinite(intercept) || slope == 0)
    return refuse(ORPHY_ERR_REFUSED, slope == 0 ? "the two reference points have the same value: nothing would vary"
                                                : "the reference points are too close for a line");
  scale = slope;
  offset = intercept;
  return {};
}

Refusal make_calibration(const orphy_channel& channel, const orphy_calibration& given, Calibration& made) {
  // Filled in apart from made, so that a refusal halfway leaves no mixture of old and new fields.
  Calibration checked;
  if (Refusal refused = check_label("the name", given.name, max_name_bytes, checked.name)) return refused;
  if (Refusal refused = check_label("the unit", given.unit, max_unit_bytes, checked.unit)) return refused;
  checked.has_unit = given.unit != nullptr && *given.unit != '\0';
  if (!std::isfinite(given.scale) || !std::isfinite(given.offset))
    return refuse(ORPHY_ERR_REFUSED, "scale and offset must be finite numbers");
  if (given.scale == 0) return refuse(ORPHY_ERR_REFUSED, "a scale of 0 makes every reading the same value");
  if (lib::kind_of(channel) == ORPHY_BINARY_INPUT && (given.scale != 1 || given.offset != 0))
    return refuse(ORPHY_ERR_REFUSED, "a binary input takes a name and a unit, not a conversion (scale 1, offset 0)");
  checked.scale = given.scale;
  checked.offset = given.offset;
  made = std::move(checked);
  return {};
}

void reading_range(const orphy_channel& channel, double& low, double& high) {
  // The box's full scale of each analog input: A4 and A5 read 0.1 V at most, A6 1 V, A7 2 V.
  static constexpr double full_scale_volts[ORPHY_ANALOG_INPUTS] = {5, 5, 5, 5, 0.1, 0.1, 1, 2};
  low = 0;
  switch (lib::kind_of(channel)) {
    case ORPHY_ANALOG_VOLTS:
      // The range test keeps a channel number outside the table from indexing it; such a number
      // gets 5 V.
      high = channel.number >= 0 && channel.number < ORPHY_ANALOG_INPUTS ? full_scale_volts[channel.number] : 5;
      return;
    case ORPHY_ANALOG_RAW: high = 255; return;
    default: high = 1; return;
  }
}

}  // namespace orphy::recording
