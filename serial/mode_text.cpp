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
  void skip_blanks() {
    while (!at_end() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool take(char c) {
    if (at_end() || lower(text_[pos_]) != lower(c)) return false;
    ++pos_;
    return true;
  }
  bool take_word(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (lower(text_[pos_ + i]) != lower(word[i])) return false;
    pos_ += word.size();
    return true;
  }
  std::optional<std::uint32_t> number() {
    std::uint64_t value = 0;
    const std::size_t start = pos_;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      if (value > UINT32_MAX) return std::nullopt;
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }
  bool looks_like_keywords() const { return text_.find('=', pos_) != std::string_view::npos; }

 private:
  static char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<Parity> read_parity(Reader& in) {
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
  // "1.5" before "1": the longer spelling must win.
  if (in.take_word("1.5")) return StopBits::one_and_half;
  if (in.take('1')) return StopBits::one;
  if (in.take('2')) return StopBits::two;
  return std::nullopt;
}

bool read_on_off(Reader& in, std::string_view extra_values) {
  if (in.take_word("on") || in.take_word("off")) return true;
  for (std::size_t start = 0; start < extra_values.size(); start += 3)
    if (in.take_word(extra_values.substr(start, 2))) return true;
  return false;
}

std::optional<LineMode> read_keyword_form(Reader& in) {
  LineMode mode;
  // Flow-control and modem-line keywords with the values each accepts;
  // they are checked for form only, since no modem line is driven.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 7> flow_keywords{{
      {"to=", ""}, {"xon=", ""}, {"odsr=", ""}, {"octs=", ""}, {"dtr=", "hs"}, {"rts=", "hs tg"}, {"idsr=", ""}}};
  for (in.skip_blanks(); !in.at_end(); in.skip_blanks()) {
    if (in.take_word("baud=")) {
      if (!(mode.baud = in.number())) return std::nullopt;
    } else if (in.take_word("parity=")) {
      if (!(mode.parity = read_parity(in))) return std::nullopt;
    } else if (in.take_word("data=")) {
      if (!(mode.data_bits = read_data_bits(in))) return std::nullopt;
    } else if (in.take_word("stop=")) {
      if (!(mode.stop_bits = read_stop_bits(in))) return std::nullopt;
    } else {
      bool known = false;
      for (const auto& [keyword, extra] : flow_keywords) {
        if (!in.take_word(keyword)) continue;
        if (!read_on_off(in, extra)) return std::nullopt;
        known = true;
        break;
      }
      if (!known) return std::nullopt;
    }
    // A value runs up to a blank or the end of the text.
    if (!in.at_end() && !std::isspace(static_cast<unsigned char>(in.peek()))) return std::nullopt;
  }
  return mode;
}

// The old MODE command wrote rates by their first two digits.
std::uint32_t expand_short_rate(std::uint32_t rate) {
  switch (rate) {
    case 11: return 110;
    case 15: return 150;
    case 30: return 300;
    case 60: return 600;
    case 12: return 1200;
    case 24: return 2400;
    case 48: return 4800;
    case 96: return 9600;
    case 19: return 19200;
    default: return rate;
  }
}

bool take_comma(Reader& in) {
  in.skip_blanks();
  if (!in.take(',')) return false;
  in.skip_blanks();
  return true;
}

std::optional<LineMode> read_short_form(Reader& in) {
  LineMode mode;
  const auto rate = in.number();
  if (!rate) return std::nullopt;
  mode.baud = expand_short_rate(*rate);
  if (!take_comma(in) || !(mode.parity = read_parity(in))) return std::nullopt;
  if (!take_comma(in) || !(mode.data_bits = read_data_bits(in))) return std::nullopt;
  if (!take_comma(in) || !(mode.stop_bits = read_stop_bits(in))) return std::nullopt;
  in.skip_blanks();
  if (in.at_end()) return mode;
  // The optional handshake letter: x (XON/XOFF) or p (hardware).
  if (!take_comma(in) || !(in.take('x') || in.take('p'))) return std::nullopt;
  in.skip_blanks();
  if (!in.at_end()) return std::nullopt;
  return mode;
}

void skip_port_prefix(Reader& in) {
  Reader probe = in;
  if (!probe.take_word("com")) return;
  if (!probe.number()) return;
  probe.take(':');
  in = probe;
}

}  // namespace

std::optional<LineMode> read_mode_text(std::string_view text) {
  Reader in(text);
  in.skip_blanks();
  skip_port_prefix(in);
  in.skip_blanks();
  if (in.at_end()) return std::nullopt;
  return in.looks_like_keywords() ? read_keyword_form(in) : read_short_form(in);
}

}  // namespace orphy
