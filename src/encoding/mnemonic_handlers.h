// The mnemonic handlers, in the order of mnemonic_table: most hand their
// statement to an operand-form encoder, twelve have forms of their own.
#pragma once
#include "lexicon/keyword_lists.h"
#include "passes/dispatcher.h"

// Slot i assembles word i of mnemonic_table into `current_record`, moving
// `location_counter` and counting findings in `error_count`.
extern const Handler mnemonic_handlers[MNEMONIC_COUNT];
