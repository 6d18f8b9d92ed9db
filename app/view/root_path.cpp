/*
 * Takes the token off the front of a path: with token "abc", "/abc/rows" gives "rows", while
 * "/abc" without its closing slash gives nothing.
 */
#include "app/view/root_path.h"

#include "app/view/access_token.h"

namespace orphy::view {

std::optional<std::string_view> path_below_root(std::string_view path, const std::string& token) {
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  if (token.empty()) return path;
  const auto slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  if (!same_token(first, token) || slash == std::string_view::npos) return std::nullopt;
  return path.substr(slash + 1);
}

}  // namespace orphy::view
