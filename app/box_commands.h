// `orphy ports`, `orphy read` and `orphy set`: one operation on the box each.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orphy::app {

struct PortsRequest {
  bool probe = false;
};
int run_ports(const PortsRequest& request);

struct ReadRequest {
  std::string port;
  std::vector<std::string> channels;
  bool raw = false;
  bool csv = false;
};
int run_read(const ReadRequest& request);

struct SetRequest {
  std::string port;
  std::string target;                 // "output", or "B0" .. "B5"
  std::optional<std::string> value;   // volts for output, on/off for a bit
  std::optional<int> level;           // --level for output
};
int run_set(const SetRequest& request);

}  // namespace orphy::app
