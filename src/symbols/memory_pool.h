// Bump allocation in large chunks for the many small objects of a run (an
// entry per name with its text): no per-object heap header, and
// everything is released in one go.
#pragma once
#include <cstddef>

class MemoryPool {
 public:
  constexpr MemoryPool() = default;
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // `size` bytes aligned for any record or entry; the run ends through
  // fatal_error with FATAL_NO_MEMORY when no memory can be had.
  [[nodiscard]] void* allocate(std::size_t size);
  // Frees every chunk. Returns false when nothing had been allocated.
  bool release();

 private:
  struct Chunk;
  Chunk* newest = nullptr;
};
