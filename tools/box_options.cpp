/*
 * Turns the command line into BoxOptions by way of a table of rules, each joining an option name
 * to a setter. The parser walks the arguments once, splits off a value written after '=', finds
 * the rule and hands the value to its setter, which checks and stores it and returns an error
 * text, empty on success. The first error ends the walk, and options stored before it stay in the
 * result, so the error has to be looked at before the options. A repeated option replaces its
 * earlier value, while links add up and channel texts are kept per channel.
 */
#include "tools/box_options.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include "tools/escapes.h"

namespace orphy::box {
namespace {

// Misbehaviour::none has no entry, so it is reached only by leaving the option out. A new mode
// also has to be added to the error text of --misbehave and to the usage text, which spell the
// names out by hand.
constexpr std::array<std::pair<std::string_view, Misbehaviour>, 7> misbehaviour_names{{
    {"silent", Misbehaviour::silent},
    {"no-cr", Misbehaviour::no_cr},
    {"garbage", Misbehaviour::garbage},
    {"pieces", Misbehaviour::pieces},
    {"flood", Misbehaviour::flood},
    {"echo", Misbehaviour::echo},
    {"vanish", Misbehaviour::vanish},
}};

// The whole text must be one number: "50" passes, while "50ms" stops short of the end and "" or "
// 50" fails to parse. from_chars also reads "inf" and "nan", hence the test for a finite value.
std::optional<double> read_non_negative(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < 0)
    return std::nullopt;
  return value;
}

// "CH=TEXT" with CH one character.
bool read_channel_text(std::string_view value, std::map<char, std::string>& into) {
  // Only the second character is tested, so the text may be empty or hold further '=' signs: "3="
  // answers with an empty text and "3=1=2" gives channel '3' the text "1=2".
  if (value.size() < 2 || value[1] != '=') return false;
  into[value[0]] = std::string(value.substr(2));
  return true;
}

using Setter = std::function<std::string(BoxOptions&, std::string_view)>;

// Stores seconds, so "50" becomes 0.05. The target is written only after the value has passed, and
// a refused value leaves it as it was.
std::string set_milliseconds(double& target, std::string_view option, std::string_view value) {
  const auto ms = read_non_negative(value);
  if (!ms) return std::string(option) + " wants a number of milliseconds, not '" + std::string(value) + "'";
  target = *ms / 1000.0;
  return {};
}

// takes_value tells the parser whether to use up a further argument. A setter of an option without
// a value is still called, with an empty view it ignores.
struct OptionRule {
  std::string_view name;
  bool takes_value;
  Setter set;
};

// Built on the first call and kept until the program ends, so the pointers find_rule hands out
// stay valid. The array size has to follow the number of entries: a spare slot would have an empty
// name and an empty setter, and an empty argument would match it and make the call throw.
const std::array<OptionRule, 16>& option_rules() {
  static const std::array<OptionRule, 16> rules{{
      {"--link", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         if (v.empty()) return "--link wants a path";
         o.links.emplace_back(v);
         return {};
       }},
      {"--analog", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         if (read_channel_text(v, o.analog)) return {};
         return "--analog wants CH=TEXT with CH one character, not '" + std::string(v) + "'";
       }},
      {"--binary", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         if (read_channel_text(v, o.binary)) return {};
         return "--binary wants CH=TEXT with CH one character, not '" + std::string(v) + "'";
       }},
      {"--reply", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         // The assignment is tested as an optional, not by its text: a reply that decodes to
         // nothing at all is still a reply, and only a failed decoding gives the error.
         if ((o.reply = decode_escapes(v))) return {};
         return "--reply: unknown escape in '" + std::string(v) + "' (known: \\r \\n \\t \\0 \\\\ \\xHH)";
       }},
      {"--misbehave", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         for (const auto& [name, mode] : misbehaviour_names) {
           // Names match whole and in lower case only; "Silent" or "no" ends in the error below.
           if (name != v) continue;
           o.misbehaviour = mode;
           return {};
         }
         return "--misbehave: unknown mode '" + std::string(v) +
                "' (silent, no-cr, garbage, pieces, flood, echo, vanish)";
       }},
      {"--piece-delay", true,
       [](BoxOptions& o, std::string_view v) { return set_milliseconds(o.piece_delay_seconds, "--piece-delay", v); }},
      {"--delay", true,
       [](BoxOptions& o, std::string_view v) { return set_milliseconds(o.delay_seconds, "--delay", v); }},
      {"--flood-seconds", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         const auto s = read_non_negative(v);
         if (!s) return "--flood-seconds wants a number of seconds, not '" + std::string(v) + "'";
         o.flood_seconds = *s;
         return {};
       }},
      {"--pace", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         const auto baud = read_non_negative(v);
         // Zero is refused because a pace_baud of 0 already means no pacing, so accepting it would
         // quietly turn the option off.
         if (!baud || *baud == 0) return "--pace wants a rate in baud above 0, not '" + std::string(v) + "'";
         o.pace_baud = *baud;
         return {};
       }},
      {"--unplug-after", true,
       [](BoxOptions& o, std::string_view v) {
         // The value goes through a local because the option is an optional: it must stay empty
         // after an error, and empty means no timed pull. A given 0 is different, as it asks for a
         // pull right at the start.
         double seconds = 0;
         std::string error = set_milliseconds(seconds, "--unplug-after", v);
         if (error.empty()) o.unplug_after_seconds = seconds;
         return error;
       }},
      {"--unplug-on-signal", false,
       [](BoxOptions& o, std::string_view) { o.unplug_on_signal = true; return std::string(); }},
      {"--replug-after", true,
       [](BoxOptions& o, std::string_view v) {
         double seconds = 0;
         std::string error = set_milliseconds(seconds, "--replug-after", v);
         if (error.empty()) o.replug_after_seconds = seconds;
         return error;
       }},
      {"--transcript", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         if (v.empty()) return "--transcript wants a file";
         o.transcript_path = v;
         return {};
       }},
      {"--state", true,
       [](BoxOptions& o, std::string_view v) -> std::string {
         if (v.empty()) return "--state wants a file";
         o.state_path = v;
         return {};
       }},
      {"--quiet", false, [](BoxOptions& o, std::string_view) { o.quiet = true; return std::string(); }},
      {"--help", false, [](BoxOptions& o, std::string_view) { o.help = true; return std::string(); }},
  }};
  return rules;
}

// Needs the exact name with its dashes, since abbreviations are not looked for. Null tells the
// parser that the option is unknown.
const OptionRule* find_rule(std::string_view name) {
  for (const auto& rule : option_rules())
    if (rule.name == name) return &rule;
  return nullptr;
}

}  // namespace

ParsedOptions parse_box_options(std::span<const std::string> args) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> inline_value;
    // Splits at the first '=' only, so "--analog=3=12" gives the name "--analog" and the value
    // "3=12". In the form "--analog 3=12" the value is consumed further down and never comes
    // through here.
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
      inline_value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionRule* rule = find_rule(name);
    if (!rule) {
      parsed.error = "unknown option '" + args[i] + "'";
      return parsed;
    }
    std::string_view value;
    if (rule->takes_value) {
      if (inline_value) {
        // "--link=" counts as a value that is present but empty. It does not fall through to the
        // next argument, and the setter decides whether empty will do.
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with leading dashes, and the
        // increment keeps the loop from reading it again as an option.
        value = args[++i];
      } else {
        parsed.error = std::string(name) + " wants a value";
        return parsed;
      }
    } else if (inline_value) {
      parsed.error = std::string(name) + " takes no value";
      return parsed;
    }
    if (std::string error = rule->set(parsed.options, value); !error.empty()) {
      parsed.error = std::move(error);
      return parsed;
    }
  }
  // Checked after the loop because the options may come in either order. A port can only come back
  // after something has pulled it.
  if (parsed.options.replug_after_seconds && !parsed.options.unplug_after_seconds && !parsed.options.unplug_on_signal)
    parsed.error = "--replug-after wants --unplug-after or --unplug-on-signal";
  return parsed;
}

// A raw string, so the escapes of --reply print with their backslashes as typed. The defaults
// named in it are copies of the initial values in BoxOptions and have to change with them.
std::string box_usage() {
  return R"(Usage: orphy-box --link PATH [--link PATH]... [options]
Plays the Orphy GTS box on a pseudo-terminal. Once the pseudo-terminal is in
raw mode and every link is in place it prints "orphy-box: ready <slave path>".

  --link PATH          make PATH a symbolic link to the pseudo-terminal's slave
                       (parent folders are created, an existing link replaced)
  --analog CH=TEXT     answer "XEA " CH with TEXT and a CR (CH one character);
                       default: live values 0..255 (slow sine on 0-3, ramp on 4-7)
  --binary CH=TEXT     answer "XEBIT " CH with TEXT and a CR; default "0", or
                       the bit last set on the output of that number
  --reply TEXT         answer every read command with TEXT exactly, no CR added;
                       escapes \r \n \t \0 \\ \xHH understood
  --misbehave MODE     silent   never answers
                       no-cr    answers without the CR
                       garbage  random bytes (NUL and 0xFF among them), then CR
                       pieces   each byte of the answer separately, --piece-delay apart
                       flood    after a read command streams bytes other than CR
                                for --flood-seconds (at --pace, or 9600 baud)
                       echo     echoes each command with its CR before answering
                       vanish   on the first read command sends the first half of
                                the answer, then closes the pseudo-terminal and exits 0
  --piece-delay MS     delay between pieces (default 50)
  --delay MS           wait before each answer (default 0)
  --flood-seconds S    length of a flood (default 2)
  --pace BAUD          take and send bytes at BAUD, 10 bits a byte: a command
                       is answered once its CR has crossed the line, and each
                       byte of the answer arrives when its 10 bits are through
  --unplug-after MS    the pulled cable: MS after start the links are removed
                       and the pseudo-terminal closed (an open port fails)
  --unplug-on-signal   the pulled cable when SIGUSR2 comes, at a moment the one
                       who signals chose (each SIGUSR2 while plugged in)
  --replug-after MS    MS after a pull, a new pseudo-terminal at the same links;
                       without it the port never comes back
  --transcript FILE    append every byte received, raw, as it arrives
  --state FILE         rewritten after every set command: "level=<text of XSA>"
                       and "bits=<outputs 0..5 as 0/1>"
  --quiet              do not log the commands received on standard output
  --help               this text

Set commands: "XSA <level>", "XSBIT <c>" (output c set), "XRBIT <c>" (cleared).
SIGINT or SIGTERM: links removed, exit 0. SIGUSR1: the state on standard output.
SIGUSR2 with --unplug-on-signal: the cable pulled.
Exit code 2 for a command line it cannot use.
)";
}

}  // namespace orphy::box
