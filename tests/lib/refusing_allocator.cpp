/*
 * Replaces the program's global operator new and delete so that a test can make allocation fail at
 * a chosen point. The forms of new defined here draw on a per-thread count before calling malloc;
 * the deletes call free and give nothing back to the count.
 */
#include "tests/lib/refusing_allocator.h"

#include <cstdlib>
#include <new>

namespace orphy::lib_tests {
thread_local long allocations_left = -1;
}

namespace {

// Every form of new comes here, so that each delete frees what malloc gave.
void* allocate(std::size_t size) noexcept {
  long& left = orphy::lib_tests::allocations_left;
  // With a count of 2, two allocations succeed and the third and later ones fail until the count
  // is set again. A negative count is never lowered, so it grants without limit.
  if (left == 0) return nullptr;
  if (left > 0) --left;
  // malloc(0) may return null, which the callers would take for a refusal, so size 0 asks for one
  // byte.
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
  if (void* memory = allocate(size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
