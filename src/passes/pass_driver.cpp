#include "passes/pass_driver.h"

#include <cstdint>
#include <cstring>

#include "driver/console.h"
#include "driver/fatal_errors.h"
#include "driver/options.h"
#include "lexicon/text_helpers.h"
#include "output/error_reports.h"
#include "passes/dispatcher.h"
#include "passes/line_record.h"
#include "source/source_stack.h"

namespace {

char read_buffer[TEXT_SIZE];

bool keeps_record(int result) {
  return result == DISPATCH_INSTRUCTION || result == DISPATCH_DIRECTIVE || result == DISPATCH_LABEL_ONLY ||
         result == DISPATCH_CONTROL;
}

// The statement of the line just read: the line without its leading blanks,
// where it was read; the dispatcher makes the one working copy.
const char* statement_text() {
  // Indentation is mostly spaces: eight at a time, in the buffer's bounds
  // (the terminator ends the run of spaces before the buffer ends).
  constexpr std::uint64_t EIGHT_SPACES = 0x2020202020202020u;
  const char* from = read_buffer;
  for (std::uint64_t group = 0; from + sizeof group <= read_buffer + sizeof read_buffer; from += sizeof group) {
    std::memcpy(&group, from, sizeof group);
    if (group != EIGHT_SPACES) break;
  }
  while (is_blank(*from)) ++from;
  return from;
}

void link_new_record() {
  LineRecord* record = allocate_record();
  current_record->next = record;
  current_record = record;
}

void run_pass_one() {
  error_count = 0;
  line_number = 0;
  location_counter = 0;
  record_list = current_record = allocate_record();
  console_write("pass 1\n");

  while (source_stack->read_line(read_buffer, TEXT_SIZE)) {
    ++line_number;
    const char* statement = statement_text();
    if (*statement == '\0') continue;
    if (display_level == DISPLAY_EXTENDED) console_print("%4u %s", line_number, read_buffer);
    current_record->line = line_number;
    current_record->address = location_counter;

    int result = dispatch_statement(statement, PASS_ONE);
    if ((result == DISPATCH_INSTRUCTION || result == DISPATCH_DIRECTIVE) && current_record->unresolved &&
        display_level == DISPLAY_EXTENDED) {
      console_write("- - - Unresolved operand(s) during pass 1\n");
    }
    if (!keeps_record(result)) continue;
    if (current_record->errors != 0 && display_level != 0) {
      if (display_level == DISPLAY_LINES) console_print("%4u %s", line_number, read_buffer);
      print_error_flags(current_record->errors);
    }
    link_new_record();
  }
  current_record->next = nullptr;
  console_print("\n%u lines of source code read\n", line_number);
}

// Reads up to the record's line, which ends in the read buffer; the lines
// before it are only read past. The source ending first is fatal.
void read_up_to(std::uint32_t line) {
  if (line_number >= line) return;
  const std::uint32_t before = line - line_number - 1;
  const std::uint32_t skipped = source_stack->skip_lines(before, TEXT_SIZE);
  line_number += skipped;
  if (skipped < before || !source_stack->read_line(read_buffer, TEXT_SIZE)) {
    console_write("Read Error\n");
    pause_for_key();
    fatal_error(FATAL_CANNOT_READ);
  }
  ++line_number;
}

bool needs_pass_two(const LineRecord* record) { return record->unresolved || record->OpType == OPTYPE_CONTROL; }

void run_pass_two() {
  console_write("\npass 2\n");
  (void)source_stack->rewind();
  line_number = 0;

  // The spare record at the end is no statement: a record counts while it has
  // a following one, which each step reads once.
  for (LineRecord *record = record_list, *following; (following = record->next) != nullptr; record = following) {
    if (!needs_pass_two(record)) continue;
    current_record = record;
    read_up_to(record->line);
    // A recorded line that reads as blank now: the source changed.
    const char* statement = statement_text();
    if (*statement == '\0') fatal_error(FATAL_PASS_MISMATCH);
    if (display_level == DISPLAY_EXTENDED) console_print("%6d %s", static_cast<int>(line_number), statement);
    record->line = line_number;
    location_counter = record->address;

    int result = dispatch_statement(statement, PASS_TWO);
    if (result == DISPATCH_INSTRUCTION || result == DISPATCH_DIRECTIVE) {
      if (record->unresolved) {
        if (display_level != DISPLAY_EXTENDED) console_print("%4u %s", line_number, statement);
        record->errors |= UNRESOLVED_OPERAND;
        std::memset(record->operand_bytes, 0, sizeof record->operand_bytes);
        ++error_count;
      }
    } else if (result != DISPATCH_CONTROL) {
      fatal_error(FATAL_PASS_MISMATCH);
    }
    if (record->errors != 0) print_error_flags(record->errors);
  }
  // The rest of the source, included files still open among it.
  line_number += source_stack->skip_lines(UINT32_MAX, TEXT_SIZE);
  // What runs after the passes (the controls of the listing) writes into the
  // spare record, never into a statement's.
  current_record = last_record();
}

}  // namespace

int run_passes() {
  run_pass_one();
  if (error_count != 0) {
    console_print("\n%u error(s) encountered in first pass\n", error_count);
    if (hold_level == HOLD_AFTER_PASS_ONE) return 1;
  }
  run_pass_two();
  if (error_count != 0) console_print("\n%u error(s) encountered in second pass\n", error_count);
  return error_count > 0x7fffffffu ? 0x7fffffff : static_cast<int>(error_count);
}
