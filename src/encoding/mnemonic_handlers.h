// The 44 mnemonic handlers, in the order of mnemonic_table.
#pragma once
#include "passes/dispatcher.h"

extern const Handler mnemonic_handlers[44];
