#include "passes/line_record.h"

#include <cstdlib>
#include <cstring>

#include "driver/fatal_errors.h"
#include "driver/memory_pool.h"

LineRecord* current_record = nullptr;
LineRecord* record_list = nullptr;
std::uint16_t location_counter = 0;
std::uint32_t error_count = 0;
std::uint32_t line_number = 0;

namespace {

// Records come from a pool, so a statement costs a bump of a pointer instead
// of a heap allocation, and the list is freed in one go.
MemoryPool record_pool;

// Data blocks live in one growing store and are named by their offset in it,
// which keeps the record small; offset 0 is never handed out.
std::uint8_t* data_store = nullptr;
std::size_t data_used = 0;
std::size_t data_capacity = 0;

}  // namespace

LineRecord* allocate_record() {
  void* place = record_pool.allocate(sizeof(LineRecord));
  std::memset(place, 0, sizeof(LineRecord));
  return static_cast<LineRecord*>(place);
}

std::uint8_t* attach_data_block(LineRecord* record, std::uint16_t size) {
  if (data_used == 0) data_used = 1;
  if (data_used + size > data_capacity) {
    std::size_t capacity = data_capacity ? data_capacity * 2 : 16 * 1024;
    while (data_used + size > capacity) capacity *= 2;
    void* grown = std::realloc(data_store, capacity);
    if (!grown || capacity > 0xFFFFFFFFu) fatal_error(FATAL_NO_MEMORY);
    data_store = static_cast<std::uint8_t*>(grown);
    data_capacity = capacity;
  }
  record->data = static_cast<DataBlock>(data_used);
  data_used += size;
  return data_store + record->data;
}

const std::uint8_t* record_data(const LineRecord* record) {
  return record->data && data_store ? data_store + record->data : nullptr;
}

int free_records() {
  std::free(data_store);
  data_store = nullptr;
  data_used = data_capacity = 0;
  record_list = nullptr;
  current_record = nullptr;
  return record_pool.release() ? 0 : 1;
}
