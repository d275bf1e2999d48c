#include "passes/line_record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/fatal_errors.h"
#include "symbols/memory_pool.h"

LineRecord* current_record = nullptr;
LineRecord* record_list = nullptr;
std::uint16_t location_counter = 0;
std::uint32_t error_count = 0;
std::uint32_t line_number = 0;

void begin_statement() {
  current_record->errors = 0;
  current_record->unresolved = 0;
}

void set_kind_and_advance(OpTypeValue kind) {
  current_record->OpType = kind;
  advance_counter(kind_length(kind));
}

void advance_counter(std::uint16_t bytes) { location_counter = static_cast<std::uint16_t>(location_counter + bytes); }

void record_finding(std::uint16_t flag, const char* console_line) {
  current_record->errors = flag;
  ++error_count;
  if (console_line) console_write(console_line);
}

namespace {

// Records come from chunks of a fixed number of records, so a statement
// costs a bump of a counter instead of a heap allocation, the list order is
// the order of making, and the list is freed in one go.
constexpr std::uint32_t RECORDS_PER_CHUNK = 4096;
LineRecord** record_chunks = nullptr;  // the chunks, in the order they were made
std::uint32_t chunk_count = 0;
std::uint32_t records_made = 0;
// The first chunk of the run before, with the table that held it: a run of
// up to a chunk of records then allocates nothing (harnesses run many).
LineRecord* kept_chunk = nullptr;
LineRecord** kept_table = nullptr;

// Data blocks live in one growing store and are named by their offset in it,
// which keeps the record small; offset 0 is never handed out.
std::uint8_t* data_store = nullptr;
std::size_t data_used = 0;
std::size_t data_capacity = 0;

bool holds(std::uint32_t chunk, const LineRecord* record) {
  return record >= record_chunks[chunk] && record < record_chunks[chunk] + RECORDS_PER_CHUNK;
}

}  // namespace

const LineRecord* RecordLink::run_begin = nullptr;
const LineRecord* RecordLink::run_end = nullptr;

// The record after `record` in the order they were made, or none after the
// last. The newest chunk is tried first: the record just linked is there.
LineRecord* RecordLink::following(const LineRecord* record) {
  std::uint32_t chunk = chunk_count;
  while (chunk > 0 && !holds(chunk - 1, record)) --chunk;
  // Not a record of the pool: the list is broken.
  if (chunk == 0) fatal_error(FATAL_PASS_MISMATCH);
  --chunk;
  const std::uint32_t first = chunk * RECORDS_PER_CHUNK;
  const std::uint32_t followed = std::min(RECORDS_PER_CHUNK - 1, records_made - 1 - first);
  run_begin = record_chunks[chunk];
  run_end = record_chunks[chunk] + followed;
  std::uint32_t place = static_cast<std::uint32_t>(record - record_chunks[chunk]);
  if (first + place + 1 >= records_made) return nullptr;
  return place + 1 < RECORDS_PER_CHUNK ? record_chunks[chunk] + place + 1 : record_chunks[chunk + 1];
}

RecordLink& RecordLink::operator=(LineRecord* record) {
  if (record != *this) fatal_error(FATAL_PASS_MISMATCH);
  return *this;
}

LineRecord* allocate_record() {
  if (records_made == chunk_count * RECORDS_PER_CHUNK) {
    if (chunk_count == 0 && kept_chunk) {
      record_chunks = kept_table;
      record_chunks[0] = kept_chunk;
      kept_table = nullptr;
      kept_chunk = nullptr;
    } else {
      void* table = std::realloc(record_chunks, (chunk_count + 1) * sizeof(LineRecord*));
      if (!table) fatal_error(FATAL_NO_MEMORY);
      record_chunks = static_cast<LineRecord**>(table);
      void* chunk = std::malloc(RECORDS_PER_CHUNK * sizeof(LineRecord));
      if (!chunk) fatal_error(FATAL_NO_MEMORY);
      mark_unused(chunk, RECORDS_PER_CHUNK * sizeof(LineRecord));
      record_chunks[chunk_count] = static_cast<LineRecord*>(chunk);
    }
    ++chunk_count;
  }
  LineRecord* const chunk = record_chunks[records_made / RECORDS_PER_CHUNK];
  LineRecord* record = chunk + records_made % RECORDS_PER_CHUNK;
  ++records_made;
  // Every record of the chunk before the new one is now followed by the next
  // in memory, so linking the record before to it takes no search.
  RecordLink::run_begin = chunk;
  RecordLink::run_end = record;
  mark_in_use(record, sizeof(LineRecord));
  std::memset(static_cast<void*>(record), 0, sizeof(LineRecord));
  return record;
}

LineRecord* last_record() {
  if (records_made == 0) return nullptr;
  const std::uint32_t last = records_made - 1;
  return record_chunks[last / RECORDS_PER_CHUNK] + last % RECORDS_PER_CHUNK;
}

std::uint8_t* attach_data_block(LineRecord* record, std::uint16_t size) {
  if (data_used == 0) data_used = 1;
  if (data_used + size > data_capacity) {
    std::size_t capacity = data_capacity ? data_capacity * 2 : 16 * 1024;
    while (data_used + size > capacity) capacity *= 2;
    void* grown = std::realloc(data_store, capacity);
    if (!grown || capacity > DATA_PLACES) fatal_error(FATAL_NO_MEMORY);
    data_store = static_cast<std::uint8_t*>(grown);
    data_capacity = capacity;
  }
  record->data = static_cast<DataBlock>(data_used);
  data_used += size;
  return data_store + static_cast<DataBlock>(record->data);
}

const std::uint8_t* record_data(const LineRecord* record) {
  const DataBlock block = record->data;
  return block && data_store ? data_store + block : nullptr;
}

int free_records() {
  std::free(data_store);
  data_store = nullptr;
  data_used = data_capacity = 0;
  record_list = nullptr;
  current_record = nullptr;
  int result = chunk_count ? 0 : 1;
  // The first chunk and the table are kept, emptied, for the next run.
  for (std::uint32_t chunk = 1; chunk < chunk_count; ++chunk) std::free(record_chunks[chunk]);
  if (chunk_count != 0) {
    mark_unused(record_chunks[0], RECORDS_PER_CHUNK * sizeof(LineRecord));
    kept_chunk = record_chunks[0];
    kept_table = record_chunks;
  }
  record_chunks = nullptr;
  chunk_count = records_made = 0;
  RecordLink::run_begin = RecordLink::run_end = nullptr;
  return result;
}
