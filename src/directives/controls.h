// The controls written after "#": five switch an option, #include reads
// another file in place of the statement.
#pragma once
#include "passes/dispatcher.h"

extern const Handler control_handlers[6];  // case, include, list, nocase, object, symbol
