// db, dw, equ and org: data bytes and words, the statement that begins with
// equ, and a new location counter.
#pragma once
#include "lexicon/keyword_lists.h"
#include "passes/dispatcher.h"

constexpr int MAX_DATA_BYTES = 255;

// db and dw continue the dispatcher's tokenizer for their items and fill
// `current_record` with OPTYPE_DATA and its data block (none while an item is
// unresolved), moving `location_counter` by the byte count. They return the
// record's `unresolved`, or 1 after an error (counted in `error_count`).
int directive_db();  // also writes "*" to the console when it completes
int directive_dw();
// A statement that begins with equ: prints "F_2 ERROR \n", touches nothing.
int directive_equ();
// Splits its operands and sets `location_counter` and the record's `address`;
// returns 0, or 1 after an error or while the operand has no value.
int directive_org();

extern const Handler directive_handlers[DIRECTIVE_COUNT];  // db, dw, equ, org
