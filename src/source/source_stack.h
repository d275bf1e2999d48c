// The stack of open source files, the main file at the bottom and each
// #include on top, read as one continuous stream of lines.
#pragma once
#include <cstdint>

// An open source file, read in the way DOS text mode reads it: a carriage
// return directly before a line feed is dropped and a Ctrl-Z ends the file.
struct SourceFile;

class SourceStack {
 public:
  explicit SourceStack(std::uint16_t capacity);
  ~SourceStack();
  SourceStack(const SourceStack&) = delete;
  SourceStack& operator=(const SourceStack&) = delete;

  // Opens `name` through the installed file system as the new innermost file,
  // keeps a copy of the whole name, and prints "opening file %s\n". A name
  // already open at any level ends the run with the critical re-open report.
  // Returns none, printing nothing, when the stack is full or the file cannot
  // be read (a folder, or one of the run's own output files, among them).
  SourceFile* open(const char* name);

  // The next line, at most size - 1 characters with its newline, from the
  // innermost file; a finished included file is closed and reading goes on in
  // the file that included it. None at the end of the main file.
  char* read_line(char* buffer, std::uint16_t size);

  // Reads past the next `count` lines exactly as read_line would read them,
  // counting them, without copying them anywhere. Returns how many it read
  // past: fewer than `count` only at the end of the main file.
  std::uint32_t skip_lines(std::uint32_t count, std::uint16_t size);

  // Closes the innermost file; returns the new innermost one or none.
  SourceFile* close_top();

  [[nodiscard]] const char* current_name() const;    // none when nothing is open
  [[nodiscard]] std::uint32_t current_line() const;  // 0 when nothing is open

  // Puts the innermost file back at its start with its counter at 0. Returns 1
  // when nothing is open, else 0.
  int rewind();

  // Closes every open file; nonzero when any close failed.
  int close_all();

  std::uint16_t capacity;
  std::int16_t depth;
  std::uint32_t* line_counts;
  SourceFile** files;
  char** names;  // per level: the whole name, owned by the stack

 private:
  bool next_line(char* buffer, std::uint16_t size);
};

extern SourceStack* source_stack;  // the run's stack, room for 16 files; made by the run
