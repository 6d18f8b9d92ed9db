/*
 * Runs one table of Host values through host_allowed under two rules that differ only in their
 * port, so each row holds both answers. Names match in either case, and an IPv6 host needs its
 * brackets.
 */
#include <gtest/gtest.h>

#include "app/view/host_check.h"

namespace orphy::view {
namespace {

// A view listening on port 80 is named without a port by browsers.
TEST(HostCheck, APortIsOptionalOnlyWhenItIs80) {
  const HostRule on_80{{"127.0.0.1", "localhost", "[::1]"}, 80};
  const HostRule on_8080{{"127.0.0.1", "localhost", "[::1]"}, 8080};
  const struct {
    const char* host;
    bool on_80, on_8080;
  } cases[] = {
      {"127.0.0.1", true, false},
      {"127.0.0.1:80", true, false},
      {"127.0.0.1:8080", false, true},
      {"LOCALHOST", true, false},
      {"LocalHost:8080", false, true},
      {"[::1]", true, false},
      {"[::1]:8080", false, true},
      {"::1", false, false},
      {"127.0.0.1:", false, false},
      {"127.0.0.1:80x", false, false},
      {"127.0.0.1:-80", false, false},
      {":80", false, false},
      {"", false, false},
      {"attacker.example", false, false},
      {"127.0.0.1.attacker.example:8080", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_allowed(on_80, c.host), c.on_80) << c.host << " on port 80";
    EXPECT_EQ(host_allowed(on_8080, c.host), c.on_8080) << c.host << " on port 8080";
  }
}

}  // namespace
}  // namespace orphy::view
