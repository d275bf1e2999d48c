#include "passes/dispatcher.h"

#include <algorithm>
#include <cstring>

#include "directives/controls.h"
#include "directives/data_directives.h"
#include "driver/console.h"
#include "driver/options.h"
#include "encoding/mnemonic_handlers.h"
#include "lexicon/keyword_lists.h"
#include "lexicon/text_helpers.h"
#include "passes/line_record.h"
#include "symbols/symbol_table.h"

char operand1[TEXT_SIZE];
char operand2[TEXT_SIZE];
char operand3[TEXT_SIZE];
std::uint8_t operand_count = 0;

namespace {

// The statement tokenizer: a position in the dispatcher's working copy.
char work_copy[TEXT_SIZE];
char* scan_position = nullptr;

// An empty text inside the working copy, for a statement that ends early.
char* scan_end() { return work_copy + TEXT_SIZE - 1; }

// The label characters: letters, digits, "_" and ".".
constexpr SeparatorSet LABEL_CHARACTERS("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.");
bool is_label_character(char c) { return LABEL_CHARACTERS.has(c); }

void count_error() { ++error_count; }

// A name entered a second time keeps its first definition; the statement is
// flagged, counted and reported.
void report_duplicate() {
  current_record->errors |= DUPLICATE_LABEL;
  count_error();
  console_write("label already exists\n");
}

// Enters a label in pass 1; returns false for a duplicate.
bool enter_label(char* label) {
  if (labels.insert_label(label, location_counter, case_sensitive) != SYMBOL_PRESENT) return true;
  report_duplicate();
  return false;
}

int call_mnemonic(std::int16_t slot) {
  split_operands();
  mnemonic_handlers[slot]();
  return DISPATCH_INSTRUCTION;
}

// The replacement text of an EQU: the rest of the statement after the one
// separator that ended the word "equ"; an EQU with nothing after it gets the
// empty text.
char* equ_text() {
  char* text = next_statement_word(EQU_TEXT_SEPARATORS);
  return text ? text : scan_end();
}

}  // namespace

namespace {

// The next word as next_statement_word finds it, and its length, which the
// keyword lookups take so that they need not measure it again.
char* next_word(const SeparatorSet& set, std::size_t* length) {
  if (!scan_position) return nullptr;
  // Words and the gaps between them are a few characters long: one table
  // load per character beats a library call per span.
  char* word = scan_position;
  while (set.has(*word)) ++word;
  if (*word == '\0') {
    scan_position = nullptr;
    return nullptr;
  }
  char* end = word + 1;
  while (!set.ends(*end)) ++end;
  if (*end) {
    *end = '\0';
    scan_position = end + 1;
  } else {
    scan_position = nullptr;
  }
  *length = static_cast<std::size_t>(end - word);
  return word;
}

}  // namespace

char* next_statement_word(const SeparatorSet& set) {
  std::size_t length = 0;
  return next_word(set, &length);
}

namespace {

// The blanks that may lead an operand: a blank that is also a separator
// ends the operand instead.
constexpr SeparatorSet blanks_within_operands() {
  SeparatorSet set("");
  for (int code = 0; code < 256; ++code) {
    set.member[code] = BLANKS.member[code] && !OPERAND_SEPARATORS.member[code];
    set.ends_word[code] = code == 0 || set.member[code];
  }
  return set;
}
constexpr SeparatorSet OPERAND_BLANKS = blanks_within_operands();

}  // namespace

int split_operands() {
  // One pass over the rest of the statement: separators skipped, then each
  // piece copied without the blanks at its ends; pieces come from the
  // TEXT_SIZE working copy, so they always fit.
  static char* const targets[] = {operand1, operand2, operand3};
  char* at = scan_position;
  int count = 0;
  bool more = false;  // a fourth piece
  while (at) {
    while (OPERAND_SEPARATORS.has(*at)) ++at;
    if (*at == '\0') break;
    if (count == 3) {
      more = true;
      break;
    }
    while (OPERAND_BLANKS.has(*at)) ++at;
    char* out = targets[count];
    char* kept_end = out;
    for (; !OPERAND_SEPARATORS.ends(*at); ++at) {
      *out++ = *at;
      if (!is_blank(*at)) kept_end = out;
    }
    *kept_end = '\0';
    ++count;
    if (*at == '\0') break;
    *at++ = '\0';
  }
  scan_position = nullptr;
  for (int i = count; i < 3; ++i) targets[i][0] = '\0';
  operand_count = static_cast<std::uint8_t>(count);
  if (more) {
    count_error();
    operand_count = MORE_THAN_THREE_OPERANDS;
    return TOO_MANY_OPERANDS;
  }
  return count;
}

int check_label(char* word) {
  std::size_t length = std::strlen(word);
  if (length > 0 && word[length - 1] == ':') word[length - 1] = '\0';
  if (word[0] >= '0' && word[0] <= '9') return ILLEGAL_LABEL;
  for (const char* c = word; *c; ++c)
    if (!is_label_character(*c)) return ILLEGAL_LABEL;
  return 0;
}

int dispatch_statement(const char* line, int pass) {
  // The working copy: at most 255 characters of the line, cut at the first
  // ";", without the blanks at both ends; the line ends in a NUL, so the cut
  // is found by the library's word-at-a-time search.
  const char* from = line;
  while (from < line + TEXT_SIZE - 1 && is_blank(*from)) ++from;
  const std::size_t limit = TEXT_SIZE - 1 - static_cast<std::size_t>(from - line);
  std::size_t length = std::min(std::strcspn(from, ";"), limit);
  std::memcpy(work_copy, from, length);
  while (length > 0 && is_blank(work_copy[length - 1])) --length;
  work_copy[length] = '\0';
  if (length == 0) return DISPATCH_EMPTY;

  scan_position = work_copy;
  std::size_t word_length = 0;
  char* word = next_word(FIRST_WORD_SEPARATORS, &word_length);
  if (!word) {
    // Only separators (commas, colons): no word at all, and no statement.
    return DISPATCH_EMPTY;
  }

  if (word[0] == '#') {
    std::int16_t slot = control_table.lookup(word + 1, word_length - 1);
    if (slot >= 0) {
      control_handlers[slot]();
      return DISPATCH_CONTROL;
    }
  }
  std::int16_t slot = mnemonic_table.lookup(word, word_length);
  if (slot >= 0) return call_mnemonic(slot);
  slot = directive_table.lookup(word, word_length);
  if (slot >= 0) {
    directive_handlers[slot]();
    return DISPATCH_DIRECTIVE;
  }

  // The first word is a label or an EQU name.
  char* label = word;
  current_record->errors = 0;
  if (check_label(label)) record_finding(ILLEGAL_LABEL, nullptr);

  std::size_t keyword_length = 0;
  char* keyword = next_word(AFTER_LABEL_SEPARATORS, &keyword_length);
  if (!keyword) {
    if (pass == PASS_ONE) {
      current_record->OpType = OPTYPE_LABEL;
      current_record->unresolved = 0;
      if (current_record->errors != 0) return DISPATCH_LABEL_ONLY;
      if (enter_label(label)) current_record->address = location_counter;
    }
    return DISPATCH_LABEL_ONLY;
  }

  slot = mnemonic_table.lookup(keyword, keyword_length);
  if (slot >= 0) {
    if (pass == PASS_ONE) enter_label(label);
    current_record->address = location_counter;
    return call_mnemonic(slot);
  }

  slot = directive_table.lookup(keyword, keyword_length);
  if (slot < 0) {
    current_record->OpType = OPTYPE_NONE;
    current_record->unresolved = 0;
    current_record->address = location_counter;
    record_finding(ILLEGAL_OP_CODE, nullptr);
    return DISPATCH_INSTRUCTION;
  }

  current_record->OpType = OPTYPE_NONE;
  current_record->unresolved = 0;
  current_record->address = location_counter;
  if (slot == DIRECTIVE_EQU) {
    char* text = equ_text();
    if (pass == PASS_ONE && equates.insert_equate(label, text, case_sensitive) == SYMBOL_PRESENT) report_duplicate();
    return DISPATCH_DIRECTIVE;
  }
  if (pass == PASS_ONE) enter_label(label);
  directive_handlers[slot]();
  return DISPATCH_DIRECTIVE;
}
