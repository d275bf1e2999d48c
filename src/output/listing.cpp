#include "output/listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "directives/data_directives.h"
#include "driver/console.h"
#include "driver/fatal_errors.h"
#include "driver/options.h"
#include "lexicon/text_helpers.h"
#include "output/error_reports.h"
#include "output/hex_writer.h"
#include "passes/dispatcher.h"
#include "passes/line_record.h"
#include "source/source_stack.h"

namespace {

// Column layout of a listing line. Every line starts with its number,
// right-aligned in NUMBER_WIDTH; what follows depends on the statement.
constexpr int NUMBER_WIDTH = 6;
constexpr int NO_RECORD_GAP = 18;  // blank line or comment: source at column 24
constexpr int NO_CODE_GAP = 14;    // label, equ, org, control: source at column 20
constexpr const char* ADDRESS_GAP = "  ";
constexpr int CODE_COLUMN_WIDTH = 8;  // " " and up to three code bytes, padded
constexpr int DATA_BYTES_PER_LINE = 4;
constexpr const char* CONTINUATION_INDENT = "             ";  // 13: under the first data byte

// Shown instead of number and address for a record of no known kind; the
// console and the listing have each their own wording.
constexpr const char* UNKNOWN_OPTYPE_CONSOLE = "ERROR : OpType must be 0, 1, 2, 3, 80h or 81h\n";
constexpr const char* UNKNOWN_OPTYPE_LISTING = "ERROR : OpType must be 0, 1, 2, 3, 80h, 81h, or 82h \n";

char source_line[TEXT_SIZE];

// One listing line, formatted once for the console and the listing file. The
// body (everything after the number) is built at a fixed offset so that each
// destination's number can be put in front of it without copying.
class ListingLine {
 public:
  void clear() { end_ = text_ + NUMBER_ROOM; }

  void put(char c) { *end_++ = c; }
  void put(const char* text, std::size_t length) {
    std::memcpy(end_, text, length);
    end_ += length;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put_spaces(int count) {
    std::memset(end_, ' ', static_cast<std::size_t>(count));
    end_ += count;
  }
  void pad_to(const char* column_start, int width) {
    int used = static_cast<int>(end_ - column_start);
    if (used < width) put_spaces(width - used);
  }
  void put_hex_byte(std::uint8_t byte) { end_ = ::put_hex_byte(end_, byte); }
  void put_hex_word(std::uint16_t word) { end_ = ::put_hex_word(end_, word); }
  // The source text as read, ended with a line end when the reading gave it
  // none (a last line, a piece of an overlong line), so that nothing that
  // follows runs onto it.
  void put_source(const char* text) {
    std::size_t length = std::strlen(text);
    put(text, length);
    if (length == 0 || text[length - 1] != '\n') put('\n');
  }
  char* position() { return end_; }

  // The whole line with `number` in front ("%6u"), terminated.
  const char* numbered(std::uint32_t number) {
    *end_ = '\0';
    return put_decimal_before(text_ + NUMBER_ROOM, number, NUMBER_WIDTH, ' ');
  }
  std::size_t length_from(const char* start) const { return static_cast<std::size_t>(end_ - start); }
  // The body alone, terminated.
  const char* body() {
    *end_ = '\0';
    return text_ + NUMBER_ROOM;
  }

 private:
  static constexpr int NUMBER_ROOM = DECIMAL_DIGITS_MAX;
  // Number, address, code column, a source line, and the continuation lines
  // of the largest data statement.
  static constexpr int BODY_SIZE = 32 + TEXT_SIZE + 2 + (MAX_DATA_BYTES / DATA_BYTES_PER_LINE + 1) * 24;
  char text_[NUMBER_ROOM + BODY_SIZE + 1];
  char* end_ = text_ + NUMBER_ROOM;
};

ListingLine listing_line;

// The state of one walk: where the lines go and how the regular listing
// numbers them.
std::int16_t listing_level = 0;  // list_level, or 0 while no listing file is open
bool to_console = false;
std::uint32_t main_line_count = 0;
// Set by a client that keeps the walk's other outputs and throws the
// listing's text away, or that follows the records the walk reads.
bool listing_text_wanted = true;
RecordObserver record_observer = nullptr;

// Reads the next line of the walk; false when every file is at its end.
bool read_next_line() {
  if (!source_stack->read_line(source_line, TEXT_SIZE)) return false;
  ++line_number;
  return true;
}

// A line the record list expects; its absence means the source changed.
void read_expected_line() {
  if (!read_next_line()) fatal_error(FATAL_CANNOT_READ);
}

// Whether the line just read goes into the listing file, and with which
// number. Call once per line read: it advances the regular listing's count.
struct ListingRoute {
  bool listed;
  std::uint32_t number;
};

ListingRoute route_line() {
  bool regular = listing_level == LIST_MAIN_FILE && source_stack->depth == 1;
  if (regular) ++main_line_count;
  return {(listing_level == LIST_EXTENDED || regular) && listing_text_wanted, regular ? main_line_count : line_number};
}

// A line that goes to neither the console nor the listing file is not built.
bool shown(const ListingRoute& route) { return to_console || route.listed; }

// Sends the line just built to the console and, by the listing rules, to the
// listing file.
void emit_line(const ListingRoute& route) {
  if (to_console) console_write(listing_line.numbered(line_number));
  if (route.listed) {
    const char* text = listing_line.numbered(route.number);
    std::fwrite(text, 1, listing_line.length_from(text), listing_file);
  }
}

void emit_line_without_record() {
  ListingRoute route = route_line();
  if (!shown(route)) return;
  listing_line.clear();
  listing_line.put_spaces(NO_RECORD_GAP);
  listing_line.put_source(source_line);
  emit_line(route);
}

void put_address(const LineRecord& record) {
  listing_line.put(ADDRESS_GAP);
  listing_line.put_hex_word(record.address);
}

void put_instruction(const LineRecord& record) {
  put_address(record);
  char* column = listing_line.position();
  listing_line.put(' ');
  listing_line.put_hex_byte(record.first_byte);
  for (int i = 1; i < record.OpType; ++i) listing_line.put_hex_byte(record.operand_bytes[i - 1]);
  listing_line.pad_to(column, CODE_COLUMN_WIDTH);
  listing_line.put_source(source_line);
}

// The first four bytes beside the source, the rest four to a line under
// them. A statement left unresolved has no block and shows its bytes as 00.
void put_data(const LineRecord& record) {
  const int count = record.first_byte;
  const std::uint8_t* bytes = record.unresolved ? nullptr : record_data(&record);
  auto byte_at = [bytes](int i) { return bytes ? bytes[i] : std::uint8_t{0}; };

  put_address(record);
  listing_line.put(' ');
  for (int i = 0; i < DATA_BYTES_PER_LINE; ++i) {
    if (i < count)
      listing_line.put_hex_byte(byte_at(i));
    else
      listing_line.put_spaces(2);
  }
  listing_line.put(' ');
  listing_line.put_source(source_line);
  for (int first = DATA_BYTES_PER_LINE; first < count; first += DATA_BYTES_PER_LINE) {
    listing_line.put(CONTINUATION_INDENT);
    for (int i = first; i < count && i < first + DATA_BYTES_PER_LINE; ++i) listing_line.put_hex_byte(byte_at(i));
    listing_line.put('\n');
  }
}

// A record of no known kind: a message instead of number and address.
void emit_unknown_record(const ListingRoute& route) {
  listing_line.clear();
  listing_line.put_source(source_line);
  const char* text = listing_line.body();
  if (to_console) {
    console_write(UNKNOWN_OPTYPE_CONSOLE);
    console_write(text);
  }
  if (route.listed) {
    std::fputs(UNKNOWN_OPTYPE_LISTING, listing_file);
    std::fputs(text, listing_file);
  }
}

void emit_record_line(const LineRecord& record) {
  ListingRoute route = route_line();
  if (!shown(route)) return;
  listing_line.clear();
  switch (record.OpType) {
    case OPTYPE_NONE:
    case OPTYPE_CONTROL:
    case OPTYPE_LABEL:
      listing_line.put_spaces(NO_CODE_GAP);
      listing_line.put_source(source_line);
      break;
    case OPTYPE_CODE1:
    case OPTYPE_CODE2:
    case OPTYPE_CODE3: put_instruction(record); break;
    case OPTYPE_DATA: put_data(record); break;
    default: emit_unknown_record(route); return;
  }
  emit_line(route);
}

// The statement's errors on the console (with its source text again when no
// listing shows the line), in the listing file and in the error file.
void report_errors(const LineRecord& record) {
  if (listing_level == 0) {
    listing_line.clear();
    listing_line.put_source(source_line);
    console_write(listing_line.body());
  }
  print_error_flags(record.errors);
  if (listing_level != 0 && listing_text_wanted) fprint_error_flags(listing_file, record.errors);
  if (error_file_enabled) write_error_entry(&record);
}

bool is_instruction(std::uint8_t op_type) {
  return op_type == OPTYPE_CODE1 || op_type == OPTYPE_CODE2 || op_type == OPTYPE_CODE3;
}

// Runs a control again so that includes open and options are set where they
// were in pass 1. `current_record` stays on the spare, so no statement
// record changes.
void replay_control() {
  (void)trim_leading_blanks(source_line);
  (void)dispatch_statement(source_line, PASS_ONE);
}

void walk_records(LineRecord* spare) {
  current_record = spare;
  for (const LineRecord* record = record_list; record->next; record = record->next) {
    while (line_number + 1 < record->line) {
      read_expected_line();
      emit_line_without_record();
    }
    read_expected_line();
    location_counter = record->address;
    emit_record_line(*record);
    if (record->errors != 0) report_errors(*record);
    if (map_enabled && is_instruction(record->OpType)) write_map_line(record);
    if (record_observer) record_observer(*record, source_stack->current_name(), source_stack->current_line());
    if (record->OpType == OPTYPE_CONTROL) replay_control();
  }
  while (read_next_line()) emit_line_without_record();
}

}  // namespace

void set_listing_text_wanted(bool wanted) { listing_text_wanted = wanted; }

void set_record_observer(RecordObserver observer) { record_observer = observer; }

int listing_pass() {
  if (display_level == 0 && list_level == 0 && object_enabled == 0) return 0;
  // #list without -l or -lx sets list_level, but no listing file is open:
  // the walk then behaves as without a listing.
  listing_level = listing_file ? list_level : 0;
  to_console = display_level != 0;

  (void)source_stack->rewind();
  line_number = 0;
  main_line_count = 0;
  location_counter = 0;
  reset_map_file_name();
  if (to_console) console_write("\nListing\n");

  if (!record_list || !record_list->next) {
    if (to_console) console_write("Warning : no code generated\n");
    while (read_next_line()) emit_line_without_record();
    return 0;
  }

  if (to_console || listing_level != 0) {
    if (listing_level != 0) console_print("writing file %s to disk\n", listing_name);
    walk_records(last_record());
    (void)source_stack->close_all();
    if (to_console) console_write("\n\n");
    if (listing_level != 0 && listing_text_wanted) std::fputs("\n\n", listing_file);
  }
  (void)write_hex_file();
  return 0;
}
