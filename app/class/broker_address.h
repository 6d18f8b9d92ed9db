// Where the class's stations publish: mqtt://HOST[:PORT]/PREFIX or
// mqtts://HOST[:PORT]/PREFIX.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orphy::classroom {

struct BrokerAddress {
  bool tls = false;
  std::string host;
  int port = 1883;     // 8883 for mqtts
  std::string prefix;  // "school/lab1": no wildcard, no empty level
};

struct ParsedBroker {
  std::optional<BrokerAddress> address;
  std::string error;
};

ParsedBroker parse_broker_address(std::string_view url);

}  // namespace orphy::classroom
