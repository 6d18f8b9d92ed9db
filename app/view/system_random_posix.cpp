/*
 * Calls getrandom until the buffer is full, as one call may give fewer bytes than asked or be
 * interrupted by a signal.
 */
#include <sys/random.h>

#include <cerrno>

#include "app/view/system_random.h"

namespace orphy::view {

bool fill_with_system_random(unsigned char* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace orphy::view
