// The secret that a view listening beyond loopback asks of every request.
#pragma once

#include <string>
#include <string_view>

namespace orphy::view {

// 128 bits from the system's random source, as 32 lowercase hex digits.
// Throws std::runtime_error when the system gives no randomness.
std::string make_access_token();

// Equal texts, in a time that does not depend on where they differ.
bool same_token(std::string_view given, std::string_view expected);

}  // namespace orphy::view
