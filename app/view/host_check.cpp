/*
 * Splits a Host header into name and port and accepts it only if both match the rule.
 */
#include "app/view/host_check.h"

#include <charconv>

namespace orphy::view {

bool host_allowed(const HostRule& rule, std::string_view host) {
  // The port follows the last colon, unless that colon is inside an IPv6 literal.
  const auto colon = host.rfind(':');
  const auto bracket = host.rfind(']');
  // In "[::1]" the last colon is before the bracket, so there is no port; in "[::1]:8080" it comes
  // after.
  const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  int port = 80;
  if (has_port) {
    const std::string_view digits = host.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Rejects "localhost:" and "localhost:80x": the digits must fill the whole rest.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return false;
    host = host.substr(0, colon);
  }
  if (port != rule.port || host.empty()) return false;
  std::string name(host);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return rule.names.contains(name);
}

}  // namespace orphy::view
