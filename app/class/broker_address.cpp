#include "app/class/broker_address.h"

#include <string>

namespace orphy::classroom {

// Topics under a longer prefix would crowd the message limit.
constexpr std::size_t longest_prefix = 200;

ParsedBroker parse_broker_address(std::string_view url) {
  ParsedBroker parsed = app::parse_broker_url(url, "--broker");
  if (parsed.address && parsed.address->prefix.size() > longest_prefix)
    return {std::nullopt, "--broker: the topic prefix is longer than " + std::to_string(longest_prefix) + " bytes"};
  return parsed;
}

}  // namespace orphy::classroom
