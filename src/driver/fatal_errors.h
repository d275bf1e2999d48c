// The end of every resource failure: a message by code, the key prompt, and
// exit status 1.
#pragma once
#include <cstdint>

enum FatalCode : std::uint16_t {
  FATAL_NO_MEMORY = 1,
  FATAL_CANNOT_OPEN = 2,
  FATAL_CANNOT_RESET = 3,
  FATAL_CANNOT_READ = 4,
  FATAL_HEAP_CORRUPT = 5,
  FATAL_HASH_TABLE_FULL = 6,
  FATAL_PASS_MISMATCH = 100,
};

// Prints the code's message (codes 1-6 have one), "Program terminates\n",
// waits for a key and ends the program with status 1.
[[noreturn]] void fatal_error(std::uint16_t code);

// Shows "Press Any Key to Continue" at column 35 of row 25 and waits for one
// key, then wipes the prompt and puts the cursor back. Without a terminal on
// standard input it prints the prompt on a line of its own and returns at once.
void pause_for_key();
