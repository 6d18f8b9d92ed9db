/*
 * Builds and starts the command for one program run, and builds the texts that run is expected to
 * print. driver_command chooses the program path, the locale and, for Wine, the launcher and its
 * prefix; run_driver hands the result to run_child with a time limit. The Wine settings come from
 * environment variables, so callers ask unavailable first and skip when one is not set. The text
 * functions return the exact bytes expected, and mask_code_location and visible prepare real
 * output for comparison.
 */
#include "tests/e2e/driver_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orphy::e2e {
namespace {

using namespace std::chrono_literals;

// Generous: a run takes at most about 1.2 s; Wine's first start in a prefix
// takes a few seconds more.
constexpr auto native_limit = 20s;
constexpr auto wine_limit = 60s;

// Device paths fixed at build time; port n is at index n - 1.
const char* const native_devices[5] = {ORPHY_E2E_DEVICE_1, ORPHY_E2E_DEVICE_2, ORPHY_E2E_DEVICE_3,
                                       ORPHY_E2E_DEVICE_4, ORPHY_E2E_DEVICE_5};

// An unset variable and an empty one give the same result, so callers test only for empty.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string name_of(Platform platform) { return platform == Platform::native ? "native" : "wine"; }
std::string name_of(Separator separator) { return separator == Separator::point ? "point" : "comma"; }

std::string unavailable(Platform platform) {
  if (platform == Platform::native) return {};
  for (const char* name : {"ORPHY_WIN32_BIN_DIR", "ORPHY_WINEPREFIX", "ORPHY_WINE_PORTS_DIR"}) {
    if (environment_value(name).empty()) {
      return std::string("Wine cases need ORPHY_WIN32_BIN_DIR, ORPHY_WINEPREFIX and "
                         "ORPHY_WINE_PORTS_DIR (scripts/test sets them); ") +
             name + " is not set";
    }
  }
  return {};
}

std::string not_in_ia32_vm(Platform platform, const std::string& reason) {
  // Only the exact value "1" counts as being in the VM.
  if (platform != Platform::wine || environment_value("ORPHY_IA32_VM") != "1") return {};
  return "in the ia32 VM (scripts/ia32-vm): " + reason;
}

std::string port_link(Platform platform, int port) {
  // `port` must be 1 to 5 here, as the index is not checked.
  if (platform == Platform::native) return native_devices[port - 1];
  return environment_value("ORPHY_WINE_PORTS_DIR") + "/com" + std::to_string(port);
}

std::string module_name(Platform platform, int port) {
  std::string name = "sondrel_orphy" + std::to_string(port);
  return platform == Platform::wine ? name + ".exe" : name;
}

DriverCommand driver_command(Platform platform, int port, Separator separator,
                             const std::vector<std::string>& args) {
  DriverCommand command{{}, environment_without_locale()};
  // LC_ALL overrides LANG and the other LC_ variables, so this entry alone decides the decimal
  // separator.
  command.environment.push_back(separator == Separator::point ? "LC_ALL=C" : "LC_ALL=fr_FR.UTF-8");
  if (platform == Platform::native) {
    command.argv.push_back(std::string(ORPHY_E2E_BIN_DIR) + "/" + module_name(platform, port));
  } else {
    command.environment.push_back("WINEPREFIX=" + environment_value("ORPHY_WINEPREFIX"));
    // Silences Wine's own debug messages, which would otherwise mix into the standard error shown
    // with a failure.
    command.environment.push_back("WINEDEBUG=-all");
    // ORPHY_WINE: what stands for wine (scripts/ia32-wine where 32-bit programs cannot run).
    const std::string wine = environment_value("ORPHY_WINE");
    // Under Wine the launcher comes first and the .exe second; the case's arguments follow in both
    // branches.
    command.argv.push_back(wine.empty() ? "wine" : wine);
    command.argv.push_back(environment_value("ORPHY_WIN32_BIN_DIR") + "/" + module_name(platform, port));
  }
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  return command;
}

ChildResult run_driver(Platform platform, int port, Separator separator,
                       const std::vector<std::string>& args) {
  const DriverCommand command = driver_command(platform, port, separator, args);
  return run_child(command.argv, command.environment, platform == Platform::native ? native_limit : wine_limit);
}

std::string localize(const std::string& text, Separator separator) {
  // Built anew rather than replaced in place, which GCC 12 misreads (-Wrestrict).
  const std::string_view mark = "{d}";
  std::string localized;
  std::size_t from = 0;
  // The search resumes after each mark, so every "{d}" is replaced: "0{d}5" becomes "0,5" in the
  // comma locale. Text without a mark is copied whole by the last append.
  for (std::size_t at; (at = text.find(mark, from)) != std::string::npos; from = at + mark.size()) {
    localized.append(text, from, at - from);
    localized += separator == Separator::point ? '.' : ',';
  }
  localized.append(text, from);
  return localized;
}

std::vector<std::string> localize(std::vector<std::string> texts, Separator separator) {
  // `texts` is the function's own copy, so the caller's table row keeps its marks for the next
  // locale.
  for (std::string& text : texts) text = localize(text, separator);
  return texts;
}

std::string usage_text(int port) {
  return "pilote executable pour Orphy GTS\r\n"
         "sur la voie serie com" + std::to_string(port) + ": de dos-windows\r\n"
         "utiliser la syntaxe :\r\n"
         "./nompilote ead 0   pour mesure sur la voie 0\r\n"
         "./nompilote detail pour avoir des details sur le pilote\r\n";
}

std::string error_report(Platform platform, int port, const std::string& kind,
                         const std::string& message) {
  // The heading ends in a bare LF and the message in CR LF. \xE0 is a single byte, not UTF-8, and
  // the space after it ends the escape.
  return "Exception " + kind + " dans le module " + module_name(platform, port) +
         " \xE0 XXXXXXXX.\n" + message + ".\r\n";
}

std::string convert_error(const std::string& text) {
  return "'" + text + "' n'est pas une valeur en virgule flottante correcte";
}
// The literal is split because 'b' is a hexadecimal digit and would otherwise be taken into the
// \xE9 escape.
std::string overflow_error() { return "D\xE9" "bordement en virgule flottante"; }
std::string invalid_op_error() { return "Op\xE9" "ration en virgule flottante incorrecte"; }

std::string mask_code_location(std::string output) {
  const std::string before = " \xE0 ";
  size_t at = output.find(before);
  if (at == std::string::npos) return output;
  size_t digits = at + before.size();
  // Nine characters must follow: eight digits and the point that closes the heading. The length
  // test comes first so that the index stays inside the string.
  if (output.size() < digits + 9 || output[digits + 8] != '.') return output;
  for (size_t i = digits; i < digits + 8; ++i) {
    char c = output[i];
    // One character outside 0-9 and A-F, a lower-case digit included, returns the output unmasked.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return output;
  }
  output.replace(digits, 8, "XXXXXXXX");
  return output;
}

std::string visible(const std::string& bytes) {
  std::string text;
  // Unsigned matters: with a signed char, 0xE9 would be negative, pass the `c < 0x20` test and
  // print as FFFFFFE9 rather than E9.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\\') {
      // A backslash is doubled so that a printed backslash and 'r' cannot be confused with a real
      // CR.
      text += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

}  // namespace orphy::e2e
