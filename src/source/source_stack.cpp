#include "source/source_stack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/console.h"
#include "driver/fatal_errors.h"
#include "driver/file_system.h"
#include "symbols/memory_pool.h"

SourceStack* source_stack = nullptr;

struct SourceFile {
  static constexpr std::size_t BUFFER_SIZE = 16 * 1024;
  int handle;            // of the installed file system
  bool ended;            // the file has no more bytes, or a Ctrl-Z was met
  bool carriage_return;  // `buffer` holds a carriage return somewhere
  std::size_t start;     // first unread byte of `buffer`
  std::size_t end;       // one past the last byte of `buffer`
  char buffer[BUFFER_SIZE];
};

namespace {

constexpr char CTRL_Z = 0x1a;

// Closed files' blocks, kept for the next files to open (a nested include
// and every run after the first need no new buffer), as many as were ever
// open at once.
SourceFile* spare_files[64];
std::size_t spare_count = 0;

SourceFile* new_source_file() {
  if (spare_count == 0) return static_cast<SourceFile*>(std::malloc(sizeof(SourceFile)));
  SourceFile* file = spare_files[--spare_count];
  mark_in_use(file, sizeof(SourceFile));
  return file;
}

void release_source_file(SourceFile* file) {
  if (!file) return;
  if (spare_count == sizeof spare_files / sizeof spare_files[0]) {
    std::free(file);
    return;
  }
  mark_unused(file, sizeof(SourceFile));
  spare_files[spare_count++] = file;
}

// Refills the buffer, keeping the unread bytes; false when nothing is left.
bool refill(SourceFile* file) {
  if (file->ended) return file->start < file->end;
  if (file->start > 0) {
    std::memmove(file->buffer, file->buffer + file->start, file->end - file->start);
    file->end -= file->start;
    file->start = 0;
  }
  while (file->end < SourceFile::BUFFER_SIZE) {
    long got = file_system().read(file->handle, file->buffer + file->end, SourceFile::BUFFER_SIZE - file->end);
    if (got <= 0) {  // a read error counts as the end of the file
      file->ended = true;
      break;
    }
    // A Ctrl-Z ends the text; what follows it is never read.
    void* stop = std::memchr(file->buffer + file->end, CTRL_Z, static_cast<std::size_t>(got));
    if (stop) {
      file->end = static_cast<std::size_t>(static_cast<char*>(stop) - file->buffer);
      file->ended = true;
      break;
    }
    file->end += static_cast<std::size_t>(got);
    if (file->end - file->start >= 2) break;
  }
  // Looked for once per filling, so that lines without one are not searched.
  file->carriage_return = std::memchr(file->buffer, '\r', file->end) != nullptr;
  return file->start < file->end;
}

// Reads one line of at most `limit` characters into `out` (or past it when
// `out` is none); returns how many characters it holds.
std::size_t read_text_line(SourceFile* file, char* out, std::size_t limit) {
  // The usual line: buffered whole, no carriage return among the bytes.
  if (!file->carriage_return && file->end - file->start >= 2) {
    const char* from = file->buffer + file->start;
    const std::size_t span = std::min(file->end - file->start, limit);
    if (const void* newline = std::memchr(from, '\n', span)) {
      const std::size_t take = static_cast<std::size_t>(static_cast<const char*>(newline) - from) + 1;
      if (out) std::memcpy(out, from, take);
      file->start += take;
      return take;
    }
  }
  std::size_t count = 0;
  while (count < limit) {
    if (file->end - file->start < 2 && !refill(file)) break;
    const char* from = file->buffer + file->start;
    std::size_t available = file->end - file->start;
    std::size_t span = available < limit - count ? available : limit - count;
    const char* newline = static_cast<const char*>(std::memchr(from, '\n', span));
    std::size_t take = newline ? static_cast<std::size_t>(newline - from) + 1 : span;
    const char* cr = file->carriage_return ? static_cast<const char*>(std::memchr(from, '\r', take)) : nullptr;
    if (cr) take = static_cast<std::size_t>(cr - from);
    if (out) std::memcpy(out + count, from, take);
    count += take;
    file->start += take;
    if (cr) {
      // A carriage return counts only when no line feed follows it directly.
      if (file->end - file->start < 2) refill(file);
      if (file->end - file->start >= 2 && file->buffer[file->start + 1] == '\n') {
        ++file->start;
      } else {
        if (out) out[count] = '\r';
        ++count;
        ++file->start;
      }
      continue;
    }
    if (newline) break;
  }
  return count;
}

// Passes up to `count` whole lines that end in the bytes already buffered;
// returns how many. A line no longer than `limit` with its line feed is one
// line as read_text_line reads it, too: dropping a carriage return only
// makes it shorter, and a lone one is text.
std::uint32_t pass_buffered_lines(SourceFile* file, std::uint32_t count, std::size_t limit) {
  std::uint32_t passed = 0;
  while (passed < count) {
    const char* from = file->buffer + file->start;
    const void* newline = std::memchr(from, '\n', file->end - file->start);
    if (!newline) break;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - from) + 1;
    if (length > limit) break;  // a long line comes in pieces: read_text_line cuts them
    file->start += length;
    ++passed;
  }
  return passed;
}

}  // namespace

SourceStack::SourceStack(std::uint16_t capacity_) : capacity(capacity_), depth(0) {
  line_counts = static_cast<std::uint32_t*>(std::calloc(capacity, sizeof(std::uint32_t)));
  files = static_cast<SourceFile**>(std::calloc(capacity, sizeof(SourceFile*)));
  names = static_cast<char**>(std::calloc(capacity, sizeof(char*)));
  if (!line_counts || !files || !names) fatal_error(FATAL_NO_MEMORY);
}

SourceStack::~SourceStack() {
  close_all();
  std::free(line_counts);
  std::free(files);
  std::free(names);
}

SourceFile* SourceStack::open(const char* name) {
  for (int level = 0; level < depth; ++level) {
    if (std::strcmp(name, names[level]) == 0) {
      console_write("\n******* Critical Error *******\n");
      console_print("attempt to re-open %s\n", name);
      console_write("program terminates...\n");
      close_all();
      end_program(1);
    }
  }
  if (depth >= capacity) return nullptr;

  int handle = open_source_file(name);
  if (handle < 0) return nullptr;
  std::size_t length = std::strlen(name);
  SourceFile* file = new_source_file();
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!file || !copy) fatal_error(FATAL_NO_MEMORY);
  file->handle = handle;
  file->ended = false;
  file->carriage_return = false;
  file->start = file->end = 0;
  std::memcpy(copy, name, length + 1);

  console_print("opening file %s\n", name);
  files[depth] = file;
  names[depth] = copy;
  line_counts[depth] = 0;
  ++depth;
  return file;
}

bool SourceStack::next_line(char* buffer, std::uint16_t size) {
  if (depth <= 0 || size == 0) return false;
  for (;;) {
    std::size_t count = read_text_line(files[depth - 1], buffer, size - 1u);
    if (buffer) buffer[count] = '\0';
    if (count > 0) {
      ++line_counts[depth - 1];
      return true;
    }
    if (depth < 2) return false;
    close_top();
  }
}

char* SourceStack::read_line(char* buffer, std::uint16_t size) { return next_line(buffer, size) ? buffer : nullptr; }

std::uint32_t SourceStack::skip_lines(std::uint32_t count, std::uint16_t size) {
  std::uint32_t skipped = 0;
  while (skipped < count) {
    if (depth > 0 && size > 0) {
      const std::uint32_t passed = pass_buffered_lines(files[depth - 1], count - skipped, size - 1u);
      line_counts[depth - 1] += passed;
      skipped += passed;
      if (skipped == count) break;
    }
    if (!next_line(nullptr, size)) break;
    ++skipped;
  }
  return skipped;
}

SourceFile* SourceStack::close_top() {
  if (depth <= 0) return nullptr;
  --depth;
  (void)file_system().close(files[depth]->handle);
  release_source_file(files[depth]);
  files[depth] = nullptr;
  std::free(names[depth]);
  names[depth] = nullptr;
  return depth > 0 ? files[depth - 1] : nullptr;
}

const char* SourceStack::current_name() const { return depth > 0 ? names[depth - 1] : nullptr; }

std::uint32_t SourceStack::current_line() const { return depth > 0 ? line_counts[depth - 1] : 0; }

int SourceStack::rewind() {
  if (depth <= 0) return 1;
  SourceFile* file = files[depth - 1];
  file_system().rewind(file->handle);
  file->ended = false;
  file->carriage_return = false;
  file->start = file->end = 0;
  line_counts[depth - 1] = 0;
  return 0;
}

int SourceStack::close_all() {
  int failed = 0;
  while (depth > 0) {
    --depth;
    if (files[depth]) {
      if (!file_system().close(files[depth]->handle)) failed = 1;
      release_source_file(files[depth]);
      files[depth] = nullptr;
    }
    std::free(names[depth]);
    names[depth] = nullptr;
  }
  return failed;
}
