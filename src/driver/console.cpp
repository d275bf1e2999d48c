/*
 * Sends the program's text to one current stream, which can be standard output, a report file or
 * the null device, and controls the terminal separately. Switching the stream affects every later
 * print, as the choice is shared state. Cursor sequences bypass that stream, so pending text is
 * flushed first to keep the two in order.
 */
#include "driver/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdarg>
#include <cstdlib>

#include "driver/file_system.h"

namespace {

std::FILE* console_out = nullptr;  // null means standard output
bool console_owned = false;        // the report file, ours to close
bool console_discarding = false;   // -qx: nothing printed is kept, so nothing is formatted
ProgramEndHook end_hook = nullptr;

std::FILE* out() { return console_out ? console_out : stdout; }

// A stream that is not owned is only let go, so the null device stays open for the next
// console_discard.
void close_owned() {
  if (console_owned && console_out) std::fclose(console_out);
  console_out = nullptr;
  console_owned = false;
}

// Escape sequences go to the terminal itself, never into a report file.
void terminal_send(const char* sequence) {
  // O_NOCTTY keeps the open from giving the process a controlling terminal. Where there is none,
  // the sequence is dropped silently.
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY);
  if (fd < 0) return;
  std::size_t length = 0;
  while (sequence[length]) ++length;
  ssize_t written = ::write(fd, sequence, length);
  (void)written;
  ::close(fd);
}

}  // namespace

void console_print(const char* format, ...) {
  if (console_discarding) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out(), format, args);
  va_end(args);
}

void console_write(const char* text) {
  if (!console_discarding) std::fputs(text, out());
}

std::FILE* console_stream() { return out(); }

bool console_redirect_to(const char* name) {
  // The new file is opened first, so a failure leaves the present stream in use.
  std::FILE* file = file_system().create(name);
  if (!file) return false;
  std::fflush(stdout);
  close_owned();
  console_discarding = false;
  console_out = file;
  console_owned = true;
  return true;
}

void console_discard() {
  std::fflush(stdout);
  close_owned();
  // The stream still exists for code that writes to it directly. It is
  // opened once and serves every later run of the process.
  static std::FILE* const discarded = std::fopen("/dev/null", "w");
  console_out = discarded;
  console_discarding = true;
}

void console_reset() {
  if (console_out) std::fflush(console_out);
  close_owned();
  console_discarding = false;
}

void console_clear_screen() {
  // With standard output sent to a file or pipe, the screen is left alone.
  if (!::isatty(STDOUT_FILENO)) return;
  std::fflush(stdout);
  terminal_send("\x1b[2J\x1b[H");
}

bool terminal_available() { return ::isatty(STDIN_FILENO) != 0; }

void terminal_save_cursor() {
  std::fflush(out());
  terminal_send(
      "\x1b"
      "7");
}

void terminal_restore_cursor() {
  std::fflush(out());
  terminal_send(
      "\x1b"
      "8");
}

void terminal_move_cursor(int column, int row) {
  char sequence[32];
  // The sequence takes the row first, counted from 1: column 5, row 2 sends "2;5H".
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  std::fflush(out());
  terminal_send(sequence);
}

void terminal_read_key() {
  termios saved{};
  // This fails when standard input is no terminal; the read then goes ahead without any mode
  // change.
  bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios keyed = saved;
    // Without ICANON the read does not wait for Enter, and without ECHO the key is not shown. One
    // byte is enough to return, with no time limit.
    keyed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyed.c_cc[VMIN] = 1;
    keyed.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keyed);
  }
  char key;
  ssize_t got = ::read(STDIN_FILENO, &key, 1);
  (void)got;
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

double clock_seconds() {
  using namespace std::chrono;
  // The steady clock has no fixed starting point, so only differences between two calls mean
  // anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void set_program_end_hook(ProgramEndHook hook) { end_hook = hook; }

void end_program(int status) {
  // Flushed before the hook runs, so printed text is out even if the hook does not return.
  std::fflush(out());
  std::fflush(stdout);
  if (end_hook) end_hook(status);
  std::exit(status);
}
