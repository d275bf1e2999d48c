// Bump allocation in large chunks for the many small objects of a run (an
// entry per name with its text): no per-object heap header, and
// everything is released in one go.
#pragma once
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KORVAX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAX_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef KORVAX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// Memory kept for reuse instead of being freed: under AddressSanitizer the
// bytes not handed out are poisoned, so a pointer kept from before the reuse
// still faults as one into freed memory would. Nothing without it.
inline void mark_unused(const volatile void* place, std::size_t size) {
#ifdef KORVAX_ADDRESS_SANITIZER
  ASAN_POISON_MEMORY_REGION(place, size);
#else
  (void)place, (void)size;
#endif
}
inline void mark_in_use(const volatile void* place, std::size_t size) {
#ifdef KORVAX_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(place, size);
#else
  (void)place, (void)size;
#endif
}

class MemoryPool {
 public:
  constexpr MemoryPool() = default;
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // `size` bytes aligned for any record or entry; the run ends through
  // fatal_error with FATAL_NO_MEMORY when no memory can be had.
  [[nodiscard]] void* allocate(std::size_t size);
  // Frees every chunk but one of the standard size, which is kept empty for
  // the allocations after (harnesses run many assemblies). Returns false
  // when nothing had been allocated.
  bool release();

 private:
  struct Chunk;
  Chunk* newest = nullptr;
  Chunk* kept = nullptr;
};
