/*
 * Takes a broker address apart into scheme, host, port and topic prefix, and puts one together
 * again as text. parse_broker_url works from left to right and stops at the first part that does
 * not fit; its result then has a reason and no address. Reasons name the option the caller passed
 * in, so several commands can share the parser. Station names are checked here too, with the same
 * character set as hosts.
 */
#include "app/broker_url.h"

#include <charconv>

namespace orphy::app {
namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

ParsedBroker refused(std::string why) { return {std::nullopt, std::move(why)}; }

// "--publish" -> ORPHY_PUBLISH_PASSWORD, "--broker" -> ORPHY_BROKER_PASSWORD.
std::string password_variable(std::string_view option) {
  // The option must hold something besides dashes: otherwise find_first_not_of returns npos and
  // substr throws.
  std::string variable = "ORPHY_";
  for (const char c : option.substr(option.find_first_not_of('-')))
    variable += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return variable + "_PASSWORD";
}

// Topic levels a subscriber can name: no wildcard, no empty level (a
// leading or doubled '/'), nothing that is not plain text.
bool valid_prefix(std::string_view prefix) {
  // The end checks catch "/lab" and "lab/", and the search below catches "a//b"; together they
  // rule out an empty level. Bytes from 0x80 up pass, so names beyond ASCII are allowed.
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/') return false;
  if (prefix.find("//") != std::string_view::npos) return false;
  for (const char c : prefix)
    if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

ParsedBroker parse_broker_url(std::string_view url, std::string_view option) {
  const std::string name(option);
  const std::string usage = name + " wants mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX, not '" +
                            std::string(url) + "'";
  BrokerAddress address;
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return refused(usage);
  const std::string_view scheme = url.substr(0, scheme_end);
  if (scheme == "mqtts") {
    address.tls = true;
  } else if (scheme != "mqtt") {
    return refused(name + ": unknown scheme '" + std::string(scheme) + "'; use mqtt:// or mqtts://");
  }
  std::string_view rest = url.substr(scheme_end + 3);
  // The first slash after the scheme ends the host and port. Later slashes belong to the prefix,
  // so "school/lab-2" stays whole.
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return refused(usage + ": the topic prefix is missing");
  std::string_view authority = rest.substr(0, slash);
  const std::string_view prefix = rest.substr(slash + 1);
  // Only the part before the slash is searched, so an '@' in the prefix is no error here.
  if (authority.find('@') != std::string_view::npos)
    return refused(name + ": no user or password in the address; give " + name + "-user, and the password in " +
                   name + "-password-file or " + password_variable(option));
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    // Brackets keep an IPv6 address's colons apart from the port's. "[::1]:1884" has its ']' at 4,
    // so the host is "::1", and ":1884" is left for the port.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return refused(usage);
    address.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return refused(usage);
      port_text = after.substr(1);
      // A colon with nothing after it is an error, not a request for the default port. An empty
      // port_text further down can therefore only mean that no colon was given.
      if (port_text.empty()) return refused(usage);
    }
  } else {
    // Without brackets the first colon starts the port, so a bare "fe80::1" becomes host "fe80"
    // and port ":1", and the port check refuses it.
    const std::size_t colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return refused(usage);
    }
  }
  if (address.host.empty()) return refused(usage + ": the host is missing");
  // The colon is let through for IPv6; an unbracketed host was cut at its first colon and cannot
  // hold one.
  for (const char c : address.host)
    if (!is_name_character(c) && c != ':') return refused(usage + ": the host holds '" + std::string(1, c) + "'");
  address.port = address.tls ? 8883 : 1883;
  if (!port_text.empty()) {
    int port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // Besides the range this refuses trailing characters, as in "1883x", and numbers too large for
    // int, which from_chars reports as an error.
    if (error != std::errc{} || end != port_text.data() + port_text.size() || port < 1 || port > 65535)
      return refused(name + ": the port must be 1 .. 65535, not '" + std::string(port_text) + "'");
    address.port = port;
  }
  if (!valid_prefix(prefix))
    return refused(name + ": the topic prefix must be one or more levels such as lab or school/lab-2 (no +, # "
                   "or empty level), not '" + std::string(prefix) + "'");
  address.prefix = std::string(prefix);
  return {address, {}};
}

std::string broker_url_text(const BrokerAddress& address) {
  const bool bracketed = address.host.find(':') != std::string::npos;
  return std::string(address.tls ? "mqtts://" : "mqtt://") + (bracketed ? "[" : "") + address.host +
         (bracketed ? "]" : "") + ":" + std::to_string(address.port) + "/" + address.prefix;
}

bool valid_station_name(std::string_view name) {
  // With '/', '+' and '#' outside the allowed characters, a name can neither add a topic level nor
  // act as a wildcard.
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!is_name_character(c)) return false;
  return true;
}

}  // namespace orphy::app
