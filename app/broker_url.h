// A broker's address as `orphy record --publish` and `orphy class --broker`
// take it: mqtt://HOST[:PORT]/PREFIX (1883) or mqtts://HOST[:PORT]/PREFIX
// (8883); and a station's name under the prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orphy::app {

struct BrokerAddress {
  bool tls = false;
  std::string host;    // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = 0;
  std::string prefix;  // "lab" or "school/lab-2": topic levels, no wildcard
};

struct ParsedBroker {
  std::optional<BrokerAddress> address;
  std::string error;  // why not, when there is no address
};

// option: the command-line option the reasons name ("--publish").
ParsedBroker parse_broker_url(std::string_view url, std::string_view option = "--publish");

// "mqtt://HOST:PORT/PREFIX", with the port always shown.
std::string broker_url_text(const BrokerAddress& address);

// Letters, digits, '-', '_', '.'; 1 to 64 of them. It becomes one topic level.
bool valid_station_name(std::string_view name);

}  // namespace orphy::app
