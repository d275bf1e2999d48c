// Pass 1 builds the record list and the symbol tables; pass 2 re-reads the
// source and assembles again the unresolved statements and every control.
#pragma once

// Returns 1 when the -h1 hold stopped it after pass 1, else error_count
// (saturated to int). Uses `source_stack`, which holds only the main file,
// at its end, when it returns without the hold stop.
int run_passes();
