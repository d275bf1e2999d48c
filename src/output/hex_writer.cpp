#include "output/hex_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/console.h"
#include "driver/options.h"
#include "lexicon/text_helpers.h"
#include "passes/line_record.h"

namespace {

constexpr const char* END_RECORD = ":00000001FF\n";
// ":" count(2) address(4) type(2) data(2 per byte) checksum(2) "\n" NUL
constexpr int HEX_LINE_SIZE = 1 + 2 + 4 + 2 + 2 * HEX_RECORD_BYTES + 2 + 1 + 1;

// Where the lines go: the object file when it is open and asked for, and the
// console under -d or -dx.
std::FILE* hex_file = nullptr;
bool hex_to_console = false;

// The object file's lines gather here and go out in large writes.
constexpr std::size_t FILE_BUFFER_SIZE = 4096;
char file_buffer[FILE_BUFFER_SIZE];
std::size_t file_buffered = 0;

void flush_file_buffer() {
  if (hex_file && file_buffered > 0) (void)std::fwrite(file_buffer, 1, file_buffered, hex_file);
  file_buffered = 0;
}

// A line of `length` characters, NUL-terminated.
void emit_line(const char* line, std::size_t length) {
  if (hex_file) {
    if (file_buffered + length > FILE_BUFFER_SIZE) flush_file_buffer();
    std::memcpy(file_buffer + file_buffered, line, length);
    file_buffered += length;
  }
  if (hex_to_console) console_write(line);
}

// The bytes gathered for the next data record, their load address, and the
// address the next byte must have to join them.
struct PendingRecord {
  std::uint8_t bytes[HEX_RECORD_BYTES];
  int count;
  std::uint16_t start;
  std::uint16_t running;
};

// One data record: ":", count, address, "00", the bytes, the two's
// complement checksum.
void write_data_record(const PendingRecord& pending) {
  char line[HEX_LINE_SIZE];
  char* out = line;
  *out++ = ':';
  std::uint8_t count = static_cast<std::uint8_t>(pending.count);
  std::uint8_t high = high_byte(pending.start);
  std::uint8_t low = low_byte(pending.start);
  std::uint8_t sum = static_cast<std::uint8_t>(count + high + low);
  out = put_hex_byte(out, count);
  out = put_hex_byte(out, high);
  out = put_hex_byte(out, low);
  out = put_hex_byte(out, 0x00);  // record type: data
  for (int i = 0; i < pending.count; ++i) {
    out = put_hex_byte(out, pending.bytes[i]);
    sum = static_cast<std::uint8_t>(sum + pending.bytes[i]);
  }
  out = put_hex_byte(out, static_cast<std::uint8_t>(-sum));
  *out++ = '\n';
  *out = '\0';
  emit_line(line, static_cast<std::size_t>(out - line));
}

void flush_pending(PendingRecord& pending) {
  if (pending.count == 0) return;
  write_data_record(pending);
  pending.start = static_cast<std::uint16_t>(pending.start + pending.count);
  pending.count = 0;
}

// A full record goes out as soon as it holds 16 bytes; the next one starts 16
// bytes further on. A record also ends at FFFFh, where the location counter
// wraps: a 16-bit load address cannot carry bytes beyond it, and a reader
// would place them at 10000h instead of 0000h.
void append_byte(PendingRecord& pending, std::uint8_t byte) {
  pending.bytes[pending.count++] = byte;
  pending.running = static_cast<std::uint16_t>(pending.running + 1);
  if (pending.count == HEX_RECORD_BYTES || pending.running == 0) flush_pending(pending);
}

// A record that does not follow on from the bytes before it starts a new run.
void follow_address(PendingRecord& pending, std::uint16_t address) {
  if (address == pending.running) return;
  flush_pending(pending);
  pending.start = address;
  pending.running = address;
}

void append_record_bytes(PendingRecord& pending, const LineRecord* record) {
  bool known = for_each_object_byte(*record, [&pending](std::uint8_t byte) { append_byte(pending, byte); });
  if (!known && hex_to_console) console_write("ERROR : OpType must be 0, 1, 2, 3, 81h or 80h \n");
}

}  // namespace

int write_hex_file() {
  if (display_level == 0 && object_enabled == 0) return 0;
  // #object without -o leaves no file open: the lines then go to the console
  // copy alone.
  hex_file = object_enabled != 0 ? object_file : nullptr;
  hex_to_console = display_level == DISPLAY_LINES || display_level == DISPLAY_EXTENDED;
  file_buffered = 0;
  if (hex_file) console_print("writing file %s to disk\n", object_name);

  // The spare record at the end of the list is never a statement.
  const LineRecord* record = record_list;
  while (record && record->next && record->OpType == OPTYPE_NONE) record = record->next;
  if (!record || !record->next) return 0;

  PendingRecord pending{};
  pending.start = record->address;
  pending.running = record->address;
  for (const LineRecord* following; (following = record->next) != nullptr; record = following) {
    follow_address(pending, record->address);
    append_record_bytes(pending, record);
  }
  flush_pending(pending);
  emit_line(END_RECORD, std::strlen(END_RECORD));
  flush_file_buffer();
  if (hex_to_console) console_write("\n");

  if (object_file) std::fclose(object_file);
  object_file = nullptr;
  hex_file = nullptr;
  return 0;
}
