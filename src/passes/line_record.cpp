#include "passes/line_record.h"

#include <cstdlib>
#include <cstring>

#include "driver/fatal_errors.h"

LineRecord* current_record = nullptr;
LineRecord* record_list = nullptr;
std::uint16_t location_counter = 0;
std::uint32_t error_count = 0;
std::uint32_t line_number = 0;

namespace {

// Records and data blocks come from large chunks, so a statement costs a bump
// of a pointer instead of a heap allocation, and the list is freed in one go.
struct alignas(LineRecord) Chunk {
  Chunk* previous;
  std::size_t used;
  std::size_t size;
};

unsigned char* chunk_bytes(Chunk* chunk) { return reinterpret_cast<unsigned char*>(chunk + 1); }

constexpr std::size_t CHUNK_BYTES = 64 * 1024;
Chunk* newest_chunk = nullptr;

void* pool_allocate(std::size_t size) {
  size = (size + alignof(LineRecord) - 1) & ~(alignof(LineRecord) - 1);
  if (!newest_chunk || newest_chunk->size - newest_chunk->used < size) {
    std::size_t capacity = size > CHUNK_BYTES ? size : CHUNK_BYTES;
    void* memory = std::malloc(sizeof(Chunk) + capacity);
    if (!memory) fatal_error(FATAL_NO_MEMORY);
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->previous = newest_chunk;
    chunk->used = 0;
    chunk->size = capacity;
    newest_chunk = chunk;
  }
  void* place = chunk_bytes(newest_chunk) + newest_chunk->used;
  newest_chunk->used += size;
  return place;
}

}  // namespace

LineRecord* allocate_record() {
  void* place = pool_allocate(sizeof(LineRecord));
  std::memset(place, 0, sizeof(LineRecord));
  return static_cast<LineRecord*>(place);
}

std::uint8_t* allocate_data_block(std::uint16_t size) {
  return static_cast<std::uint8_t*>(pool_allocate(size ? size : 1));
}

int free_records() {
  int result = newest_chunk ? 0 : 1;
  while (newest_chunk) {
    Chunk* previous = newest_chunk->previous;
    std::free(newest_chunk);
    newest_chunk = previous;
  }
  record_list = nullptr;
  current_record = nullptr;
  return result;
}
