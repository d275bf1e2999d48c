// The platform layer: the console output stream (standard output, the report
// file under -q, nothing under -qx), the terminal's cursor, key read and screen
// clearing, the clock, and the end of the program.
#pragma once
#include <cstdio>

// Prints through the console output stream, wherever -q/-qx sent it.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_write(const char* text);

// The stream the console output goes to now (standard output at start).
std::FILE* console_stream();

// -q: everything printed from now on goes into the file `name`, created anew
// through the installed file system (driver/file_system.h).
// Returns false (and changes nothing) when the file cannot be created.
bool console_redirect_to(const char* name);
// -qx: everything printed from now on is discarded.
void console_discard();
// Back to standard output; the test and fuzz harnesses use it between runs.
void console_reset();

// Clears the screen when standard output is a terminal; elsewhere does nothing.
void console_clear_screen();

// The terminal services of the key prompt. `terminal_available` is true only
// when standard input is a terminal, so that nothing ever waits on a pipe.
bool terminal_available();
void terminal_save_cursor();
void terminal_restore_cursor();
void terminal_move_cursor(int column, int row);  // 1-based
void terminal_read_key();                        // one key, no echo

// Seconds since an arbitrary start, from a monotonic clock.
double clock_seconds();

// Ends the program with `status` after flushing the console stream. The fuzz
// target replaces the ending by a jump back into its loop.
[[noreturn]] void end_program(int status);
using ProgramEndHook = void (*)(int status);
void set_program_end_hook(ProgramEndHook hook);
