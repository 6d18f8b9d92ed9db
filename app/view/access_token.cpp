/*
 * Makes the view's token by spelling system random bytes as hex, and compares a given token with
 * the expected one without stopping at the first mismatch.
 */
#include "app/view/access_token.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include "app/view/system_random.h"

namespace orphy::view {

std::string make_access_token() {
  std::array<unsigned char, 16> bytes{};
  if (!fill_with_system_random(bytes.data(), bytes.size()))
    throw std::runtime_error("no random bytes from the system for the view's token");
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    // High half first: the byte 0xa7 becomes "a7".
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool same_token(std::string_view given, std::string_view expected) {
  // The length is no secret (always 32); the content is compared whole.
  if (given.size() != expected.size()) return false;
  // Collects the differing bits of every position, so one mismatch anywhere leaves it nonzero.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace orphy::view
