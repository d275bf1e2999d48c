#include "directives/data_directives.h"

#include <cstring>
#include <iterator>

#include "driver/console.h"
#include "driver/fatal_errors.h"
#include "lexicon/text_helpers.h"
#include "passes/line_record.h"
#include "symbols/evaluator.h"

namespace {

// dw stops taking items once this many bytes are gathered: 127 words.
constexpr int MAX_DATA_WORD_BYTES = 254;
constexpr char QUOTE = '"';
constexpr char ESCAPE = '\\';

// The bytes of the db or dw statement in progress; a data block is made from
// them only once every item has a value.
std::uint8_t gathered[MAX_DATA_BYTES];
int gathered_count = 0;

void start_data_statement() {
  current_record->first_byte = 0;
  current_record->errors = 0;
  current_record->OpType = OPTYPE_DATA;
  current_record->unresolved = 0;
  current_record->data = 0;
  gathered_count = 0;
}

// A statement that failed keeps no data and does not move the counter.
int fail_data_statement() {
  record_finding(TOO_MANY_OPERANDS, nullptr);
  current_record->first_byte = 0;
  current_record->data = 0;
  return 1;
}

int fail_without_items() {
  record_finding(OPERAND_EXPECTED, nullptr);
  current_record->OpType = OPTYPE_NONE;
  return 1;
}

// False when the statement already holds MAX_DATA_BYTES bytes.
bool append_byte(std::uint8_t byte) {
  if (gathered_count >= MAX_DATA_BYTES) return false;
  gathered[gathered_count++] = byte;
  return true;
}

// The bytes of a quoted item: up to the first unescaped quote or the end of
// the item; a backslash takes the next character as it is. False when the
// statement runs out of room.
bool append_string(const char* item) {
  for (const char* c = item + 1; *c && *c != QUOTE; ++c) {
    if (*c == ESCAPE && c[1]) ++c;
    if (!append_byte(static_cast<std::uint8_t>(*c))) return false;
  }
  return true;
}

bool is_closed_string(const char* item) {
  std::size_t length = std::strlen(item);
  return length > 0 && item[length - 1] == QUOTE;
}

// Hangs the gathered bytes on the record once all of them are known, and
// moves the counter by the bytes the statement occupies either way.
int finish_data_statement() {
  current_record->first_byte = static_cast<std::uint8_t>(gathered_count);
  if (!current_record->unresolved && gathered_count > 0) {
    std::uint8_t* block = attach_data_block(current_record, static_cast<std::uint16_t>(gathered_count));
    std::memcpy(block, gathered, static_cast<std::size_t>(gathered_count));
  }
  advance_counter(static_cast<std::uint16_t>(gathered_count));
  return current_record->unresolved;
}

char* next_item() { return next_statement_word(OPERAND_SEPARATORS); }

}  // namespace

int directive_db() {
  start_data_statement();
  char* item = next_item();
  if (!item) return fail_without_items();
  for (; item; item = next_item()) {
    (void)trim_blanks(item);
    std::uint8_t value = 0;
    if (evaluate_byte(item, &value) == EVAL_OK) {
      if (!append_byte(value)) return fail_data_statement();
    } else if (item[0] == QUOTE) {
      if (!is_closed_string(item) || !append_string(item)) return fail_data_statement();
    } else {
      current_record->unresolved = 1;
      if (!append_byte(0)) return fail_data_statement();
    }
  }
  console_write("*");
  return finish_data_statement();
}

int directive_dw() {
  start_data_statement();
  char* item = next_item();
  if (!item) return fail_without_items();
  for (; item; item = next_item()) {
    if (gathered_count >= MAX_DATA_WORD_BYTES) return fail_data_statement();
    (void)trim_blanks(item);
    std::uint16_t value = 0;
    if (evaluate_word(item, &value) != EVAL_OK) {
      current_record->unresolved = 1;
      value = 0;
    }
    (void)append_byte(high_byte(value));
    (void)append_byte(low_byte(value));
  }
  return finish_data_statement();
}

int directive_equ() {
  console_write("F_2 ERROR \n");
  return 0;
}

int directive_org() {
  int count = split_operands();
  current_record->line = line_number;
  current_record->first_byte = 0;
  current_record->OpType = OPTYPE_NONE;
  if (count == 0) {
    current_record->unresolved = 0;
    record_finding(OPERAND_EXPECTED, nullptr);
    return 1;
  }
  if (count != 1) {
    current_record->unresolved = 0;
    record_finding(TOO_MANY_OPERANDS, nullptr);
    return 1;
  }
  std::uint16_t origin = 0;
  if (evaluate_word(operand1, &origin) != EVAL_OK) {
    // No error yet: pass 2 decides; the label bits stay on the record.
    current_record->unresolved = 1;
    return 1;
  }
  location_counter = origin;
  current_record->address = origin;
  current_record->unresolved = 0;
  current_record->errors = 0;
  return 0;
}

const Handler directive_handlers[] = {
    directive_db,   // db
    directive_dw,   // dw
    directive_equ,  // equ
    directive_org,  // org
};
static_assert(std::size(directive_handlers) == DIRECTIVE_COUNT);
