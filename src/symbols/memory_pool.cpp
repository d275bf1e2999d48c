/*
 * Carves requests off the newest chunk of a linked list, adding a chunk when the rest is too
 * short; single blocks are never given back, as release() ends them all together.
 */
#include "symbols/memory_pool.h"

#include <cstdlib>

#include "driver/fatal_errors.h"

// The alignment also pads the header, so the bytes right after it start aligned.
struct alignas(std::max_align_t) MemoryPool::Chunk {
  Chunk* previous;
  std::size_t used;
  std::size_t size;
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {
constexpr std::size_t CHUNK_BYTES = 64 * 1024;
constexpr std::size_t ALIGNMENT = alignof(void*);
}  // namespace

void* MemoryPool::allocate(std::size_t size) {
  // With 8-byte pointers, 13 becomes 20 & ~7 = 16, which keeps `used` a multiple of the alignment.
  size = (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
  if (!newest || newest->size - newest->used < size) {
    Chunk* chunk;
    if (kept && size <= kept->size) {
      chunk = kept;
      kept = nullptr;
    } else {
      std::size_t capacity = size > CHUNK_BYTES ? size : CHUNK_BYTES;
      void* memory = std::malloc(sizeof(Chunk) + capacity);
      if (!memory) fatal_error(FATAL_NO_MEMORY);
      chunk = static_cast<Chunk*>(memory);
      chunk->size = capacity;
      mark_unused(chunk->bytes(), capacity);
    }
    chunk->previous = newest;
    chunk->used = 0;
    newest = chunk;
  }
  void* place = newest->bytes() + newest->used;
  newest->used += size;
  mark_in_use(place, size);
  return place;
}

bool MemoryPool::release() {
  bool had_any = newest != nullptr;
  while (newest) {
    Chunk* previous = newest->previous;
    // A chunk made for an oversized request fails the size test and is freed, so `kept` never pins
    // a huge block.
    if (!kept && newest->size == CHUNK_BYTES) {
      mark_unused(newest->bytes(), newest->size);
      kept = newest;
    } else {
      std::free(newest);
    }
    newest = previous;
  }
  return had_any;
}
