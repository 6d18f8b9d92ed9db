#include "tests/lib/refusing_allocator.h"

#include <cstdlib>
#include <new>

namespace orphy::lib_tests {
thread_local long allocations_left = -1;
}

void* operator new(std::size_t size) {
  long& left = orphy::lib_tests::allocations_left;
  if (left == 0) throw std::bad_alloc();
  if (left > 0) --left;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
