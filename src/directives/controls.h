// The controls written after "#": five switch an option, #include reads
// another file in place of the statement.
#pragma once
#include "lexicon/keyword_lists.h"
#include "passes/dispatcher.h"

// Each control splits the rest of its statement, leaves an OPTYPE_CONTROL
// record in `current_record` with its one finding in `errors` (counted in
// `error_count`) and returns 0. The option controls set their option first,
// an unexpected operand notwithstanding.
int control_case();     // case_sensitive = 1
int control_include();  // opens operand1 on source_stack
int control_list();     // list_level = LIST_MAIN_FILE
int control_nocase();   // case_sensitive = 0
int control_object();   // object_enabled = 1
int control_symbol();   // symbols_enabled = 1

extern const Handler control_handlers[CONTROL_COUNT];  // case, include, list, nocase, object, symbol
