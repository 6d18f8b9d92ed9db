/*
 * Fills a buffer from the Windows system-preferred random generator, refusing a size that its
 * ULONG length parameter could not carry.
 */
#include <windows.h>
#include <bcrypt.h>

#include <limits>

#include "app/view/system_random.h"

namespace orphy::view {

bool fill_with_system_random(unsigned char* bytes, std::size_t size) {
  if (size > std::numeric_limits<ULONG>::max()) return false;
  return BCRYPT_SUCCESS(
      BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace orphy::view
