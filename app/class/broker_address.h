// Where the class's stations publish: the broker's address as
// `orphy record --publish` reads it, with the reasons naming --broker.
#pragma once

#include <string_view>

#include "app/broker_url.h"

namespace orphy::classroom {

using app::BrokerAddress;
using app::ParsedBroker;

ParsedBroker parse_broker_address(std::string_view url);

}  // namespace orphy::classroom
