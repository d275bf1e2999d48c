/*
 * Ends a run that cannot continue. fatal_error looks its code up in a table and writes through the
 * console stream, so a redirected console gets the text too, then calls pause_for_key before
 * end_program.
 */
#include "driver/fatal_errors.h"

#include "driver/console.h"

namespace {

struct FatalMessage {
  std::uint16_t code;
  const char* text;
};

// clang-format off
constexpr FatalMessage fatal_messages[] = {
    {FATAL_NO_MEMORY, "Error: not enough dynamic memory\n"},
    {FATAL_CANNOT_OPEN, "Error: cannot open file\n"},
    {FATAL_CANNOT_RESET, "Error: cannot reset file\n"},
    {FATAL_CANNOT_READ, "Error: cannot read from file\n"},
    {FATAL_HEAP_CORRUPT, "Error: far heap is corrupt\n"},
    {FATAL_HASH_TABLE_FULL, "Error: hash table full\n"},
};
// clang-format on

constexpr int PROMPT_COLUMN = 35;
constexpr int PROMPT_ROW = 25;
constexpr const char* PROMPT = "Press Any Key to Continue";
// Blanks to cover the 25 characters of PROMPT; change the two together.
constexpr const char* PROMPT_WIPE = "                         ";

}  // namespace

void pause_for_key() {
  if (!terminal_available()) {
    console_print("%s\n", PROMPT);
    return;
  }
  terminal_save_cursor();
  terminal_move_cursor(PROMPT_COLUMN, PROMPT_ROW);
  console_write(PROMPT);
  // The prompt has no newline, so a buffered stream could hold it back while the key read waits.
  std::fflush(console_stream());
  terminal_read_key();
  terminal_move_cursor(PROMPT_COLUMN, PROMPT_ROW);
  console_write(PROMPT_WIPE);
  terminal_restore_cursor();
}

void fatal_error(std::uint16_t code) {
  for (const FatalMessage& message : fatal_messages) {
    // A code without a row, such as FATAL_PASS_MISMATCH, prints no message here but still ends the
    // program.
    if (message.code == code) console_write(message.text);
  }
  console_write("Program terminates\n");
  pause_for_key();
  end_program(1);
}
