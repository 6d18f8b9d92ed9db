#include "app/view/token_gate.h"

#include "app/view/access_token.h"

namespace orphy::view {
namespace {

// Longer than any method the view answers; a request line cut here is no
// request of a page.
constexpr std::size_t longest_method = 16;

}  // namespace

GateVerdict token_gate(std::string_view start, std::string_view token) {
  if (token.empty()) return GateVerdict::admit;
  const auto space = start.find(' ');
  if (space == std::string_view::npos)
    return start.size() > longest_method || start.find_first_of("\r\n") != std::string_view::npos
               ? GateVerdict::refuse
               : GateVerdict::undecided;
  if (space == 0 || space > longest_method) return GateVerdict::refuse;
  const std::string_view target = start.substr(space + 1);
  const std::size_t wanted = 1 + token.size() + 1;  // "/" TOKEN "/"
  if (target.size() < wanted) {
    // A target cut short by the end of its line can never carry the token.
    return target.find_first_of(" \r\n") != std::string_view::npos ? GateVerdict::refuse : GateVerdict::undecided;
  }
  const bool framed = target[0] == '/' && target[wanted - 1] == '/';
  const bool same = same_token(target.substr(1, token.size()), token);
  return framed && same ? GateVerdict::admit : GateVerdict::refuse;
}

}  // namespace orphy::view
