// The system's source of random bytes for secrets. One of
// system_random_posix.cpp and system_random_win32.cpp is linked.
#pragma once

#include <cstddef>

namespace orphy::view {

// Fills `size` bytes at `bytes`; false when the system gives none.
bool fill_with_system_random(unsigned char* bytes, std::size_t size);

}  // namespace orphy::view
