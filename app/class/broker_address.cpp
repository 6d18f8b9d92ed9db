#include "app/class/broker_address.h"

#include <charconv>

namespace orphy::classroom {
namespace {

ParsedBroker refused(std::string why) { return {std::nullopt, std::move(why)}; }

bool valid_prefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 200) return false;
  std::size_t level = 0;
  for (const char c : prefix) {
    if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) return false;
    if (c == '/') {
      if (level == 0) return false;
      level = 0;
    } else {
      ++level;
    }
  }
  return level > 0;
}

}  // namespace

ParsedBroker parse_broker_address(std::string_view url) {
  BrokerAddress address;
  if (url.starts_with("mqtt://")) {
    url.remove_prefix(7);
  } else if (url.starts_with("mqtts://")) {
    url.remove_prefix(8);
    address.tls = true;
    address.port = 8883;
  } else {
    return refused("the broker is mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX");
  }
  const auto slash = url.find('/');
  if (slash == std::string_view::npos) return refused("the broker's address needs a topic prefix: mqtt://HOST/PREFIX");
  std::string_view authority = url.substr(0, slash);
  const std::string_view prefix = url.substr(slash + 1);
  if (authority.find('@') != std::string_view::npos)
    return refused("no user or password in the broker's address: use --broker-user and a password file");
  std::string_view host = authority;
  std::string_view port_text;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return refused("unclosed [ in the broker's host");
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return refused("the broker's address has text after ]");
      port_text = rest.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
  }
  if (host.empty()) return refused("the broker's address has no host");
  if (!port_text.empty() || authority.ends_with(':')) {
    int port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size() || port < 1 ||
        port > 65535)
      return refused("the broker's port is a number 1 .. 65535");
    address.port = port;
  }
  if (!valid_prefix(prefix))
    return refused("the topic prefix is one or more levels separated by /, without + or #");
  address.host = host;
  address.prefix = prefix;
  return {address, {}};
}

}  // namespace orphy::classroom
