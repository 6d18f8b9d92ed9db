/*
 * Turns the listen option's text into a numeric host and a port, and classifies and formats such
 * hosts for the server's setup. Parsing stops at the first problem and returns an error with no
 * address set. No name is looked up: "localhost" is the one name taken, and it is replaced by its
 * IPv4 number.
 */
#include "app/view/listen_address.h"

// inet_pton and the address types, as the server library includes them on
// each system.
#include <httplib.h>

#include <charconv>
#include <cstring>

namespace orphy::view {
namespace {

bool is_ipv4(const std::string& host) {
  in_addr a{};
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

bool is_ipv6(const std::string& host) {
  in6_addr a{};
  return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

}  // namespace

ParsedListen parse_listen_address(std::string_view text) {
  ParsedListen parsed;
  // The last colon splits off the port: "[::1]:8080" gives "[::1]" and "8080". An unbracketed
  // "::1:8080" gives "::1", which then fails as IPv4.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    parsed.error = "--view-listen wants ADDR:PORT (for example 0.0.0.0:8080), not '" + std::string(text) + "'";
    return parsed;
  }
  std::string host(text.substr(0, colon));
  const std::string_view port_text = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!is_ipv6(host)) {
      parsed.error = "--view-listen: '" + host + "' is no IPv6 address";
      return parsed;
    }
  } else if (host == "localhost") {
    host = "127.0.0.1";
  } else if (!is_ipv4(host)) {
    parsed.error = "--view-listen: '" + host + "' is no IPv4 address (write IPv6 as [::1]:PORT)";
    return parsed;
  }
  int port = -1;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end check refuses trailing text such as "80x"; "-1" and "65536" parse as numbers but fall
  // outside the range.
  if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size() || port < 0 ||
      port > 65535) {
    parsed.error = "--view-listen: the port must be 0..65535, not '" + std::string(port_text) + "'";
    return parsed;
  }
  parsed.address = ListenAddress{host, port};
  return parsed;
}

bool is_loopback(const std::string& host) {
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return std::memcmp(&a6, &in6addr_loopback, sizeof a6) == 0;
  return false;
}

std::string url_host(const std::string& host) {
  // Without brackets, the colons of an IPv6 address would run into the one before the port.
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace orphy::view
