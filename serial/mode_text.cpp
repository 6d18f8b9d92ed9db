/*
 * Parses a line mode text in one forward pass over a shared cursor. read_mode_text steps over a
 * port prefix, picks the form from what remains and hands the same Reader on, so the form reader
 * starts where the prefix ended. A nullopt from any field reader ends the whole parse, so a partly
 * filled LineMode never reaches the caller.
 */
#include "serial/mode_text.h"

#include <array>
#include <cctype>
#include <utility>

namespace orphy {
namespace {

// A cursor over the text with the small steps both forms are made of.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  std::string_view rest() const { return text_.substr(pos_); }
  void skip_spaces() {
    while (peek() == ' ') ++pos_;
  }
  bool take(char c) {
    if (at_end() || lower(text_[pos_]) != lower(c)) return false;
    ++pos_;
    return true;
  }
  // Takes the whole word or leaves the cursor where it was, so callers can try one word after
  // another.
  bool take_word(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (lower(text_[pos_ + i]) != lower(word[i])) return false;
    pos_ += word.size();
    return true;
  }
  // Decimal digits, at least one; a value too large for 32 bits saturates.
  std::optional<std::uint32_t> number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    std::uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(peek())); ++pos_) {
      value = value * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      // Capping after each digit keeps the next step within 64 bits; otherwise a long run of
      // digits could wrap round to a small, plausible value.
      if (value > UINT32_MAX) value = UINT32_MAX;
    }
    return static_cast<std::uint32_t>(value);
  }

 private:
  static char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<Parity> read_parity(Reader& in) {
  // The enumerators' values are the letters themselves. Only one letter is taken: in "parity=none"
  // the "one" is left over, and the keyword form then refuses the text.
  for (Parity p : {Parity::none, Parity::even, Parity::odd, Parity::mark, Parity::space})
    if (in.take(static_cast<char>(p))) return p;
  return std::nullopt;
}

std::optional<int> read_data_bits(Reader& in) {
  const auto bits = in.number();
  if (!bits || *bits < 5 || *bits > 8) return std::nullopt;
  return static_cast<int>(*bits);
}

std::optional<StopBits> read_stop_bits(Reader& in) {
  // Tried first because number() would take only the 1 of "1.5" and leave ".5" behind.
  if (in.take_word("1.5")) return StopBits::one_and_half;
  const auto bits = in.number();
  if (bits == 1u) return StopBits::one;
  if (bits == 2u) return StopBits::two;
  return std::nullopt;
}

// Flow-control and modem-line keywords: checked for form only, since the
// native line drives no modem line and uses no flow control.
constexpr std::array<std::string_view, 7> on_off_keywords{"to=", "xon=", "odsr=", "octs=", "dtr=", "rts=", "idsr="};

std::optional<LineMode> read_keyword_form(Reader& in) {
  LineMode mode;
  while (!in.at_end()) {
    // A trailing space is refused through this skip: it reaches the end, no keyword matches there
    // and read stays false.
    in.skip_spaces();
    bool read = false;
    if (in.take_word("baud=")) {
      read = (mode.baud = in.number()).has_value();
    } else if (in.take_word("parity=")) {
      read = (mode.parity = read_parity(in)).has_value();
    } else if (in.take_word("data=")) {
      read = (mode.data_bits = read_data_bits(in)).has_value();
    } else if (in.take_word("stop=")) {
      read = (mode.stop_bits = read_stop_bits(in)).has_value();
    } else {
      for (const std::string_view keyword : on_off_keywords) {
        if (!in.take_word(keyword)) continue;
        read = in.take_word("on") || in.take_word("off");
        break;
      }
    }
    if (!read) return std::nullopt;
    if (!in.at_end() && in.peek() != ' ') return std::nullopt;
  }
  // An empty text also gets here and sets one stop bit and nothing else. "baud=110" gives two,
  // while "baud=110 stop=1" keeps its one.
  if (!mode.stop_bits) mode.stop_bits = mode.baud == 110u ? StopBits::two : StopBits::one;
  return mode;
}

// The old MODE command wrote rates by their first two digits.
std::uint32_t expand_short_rate(std::uint32_t rate) {
  // 19 has its own case, since no power of ten turns it into 19200. A rate not listed, such as
  // 9600, passes unchanged.
  switch (rate) {
    case 11: case 30: case 60: return rate * 10;
    case 12: case 24: case 48: case 96: return rate * 100;
    case 19: return 19200;
    default: return rate;
  }
}

bool take_comma(Reader& in) {
  in.skip_spaces();
  if (!in.take(',')) return false;
  in.skip_spaces();
  return true;
}

std::optional<LineMode> read_short_form(Reader& in) {
  LineMode mode;
  if (!(mode.baud = in.number())) return std::nullopt;
  mode.baud = expand_short_rate(*mode.baud);
  if (!take_comma(in) || !(mode.parity = read_parity(in))) return std::nullopt;
  if (!take_comma(in) || !(mode.data_bits = read_data_bits(in))) return std::nullopt;
  if (!take_comma(in) || !(mode.stop_bits = read_stop_bits(in))) return std::nullopt;
  in.skip_spaces();
  if (in.at_end()) return mode;
  // A last field for the handshake: x (XON/XOFF), p (hardware) or empty.
  if (!take_comma(in)) return std::nullopt;
  if (in.take('x') || in.take('p')) in.skip_spaces();
  if (!in.at_end()) return std::nullopt;
  return mode;
}

// False when the text starts like a port name but is not one, or with a space.
bool skip_port_prefix(Reader& in) {
  if (!in.take_word("com")) return in.peek() != ' ';
  // The first digit must be 1 to 9, so "com0" and "com01" fail; number() then moves past all the
  // digits, as in "com12:".
  if (in.peek() < '1' || in.peek() > '9' || !in.number()) return false;
  if (in.peek() != ':' && in.peek() != ' ') return false;
  in.skip_spaces();
  if (in.take(':')) in.skip_spaces();
  return true;
}

}  // namespace

std::optional<LineMode> read_mode_text(std::string_view text) {
  Reader in(text);
  if (!skip_port_prefix(in)) return std::nullopt;
  // Searched only after the prefix. One comma anywhere decides, so "baud=9600,n" goes to the short
  // form and fails there for want of a leading digit.
  const bool short_form = in.rest().find(',') != std::string_view::npos;
  return short_form ? read_short_form(in) : read_keyword_form(in);
}

}  // namespace orphy
