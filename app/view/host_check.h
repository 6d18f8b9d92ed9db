// Which Host headers a view on loopback answers to.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace orphy::view {

struct HostRule {
  std::set<std::string> names;  // lowercase: "127.0.0.1", "localhost", "[::1]"
  int port = 0;                 // the view's port; a Host without one means 80
};

// Host names compare without case, as DNS names do.
bool host_allowed(const HostRule& rule, std::string_view host_header);

}  // namespace orphy::view
