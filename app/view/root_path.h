// The path below a page's root: beyond loopback the root is /TOKEN/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orphy::view {

// The path below the root, or nothing when the token is missing or wrong
// (compared in constant time).
std::optional<std::string_view> path_below_root(std::string_view path, const std::string& token);

}  // namespace orphy::view
