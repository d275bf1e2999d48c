// db, dw, equ and org: data bytes and words, the statement that begins with
// equ, and a new location counter.
#pragma once
#include "passes/dispatcher.h"

constexpr int MAX_DATA_BYTES = 255;

extern const Handler directive_handlers[4];  // db, dw, equ, org
