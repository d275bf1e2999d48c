// How a fuzz input becomes one run of the whole assembler on files held in
// memory. Shared by the fuzz target and the replay of its findings.
//
// Framing: byte 0 chooses the command line (fuzz_options.h). The bytes after
// it are the main source, source.asm, up to the first line that starts with
// "%%". Such a line ends the file before it and names the next one: the rest
// of the line is the name, and the lines after it are that file's text, so
//
//   <byte 0>#include a.inc\n%%a.inc\n\tnop\n
//
// is source.asm holding "#include a.inc\n" and a.inc holding "\tnop\n". At
// most MAX_FUZZ_FILES files in all; a marker after the last is text of the
// last file. An input without a marker is a main source alone.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/memory_file_system.h"
#include "driver/run.h"
#include "fuzz/fuzz_options.h"

constexpr const char* FUZZ_MAIN_SOURCE = "source.asm";
constexpr std::size_t MAX_FUZZ_FILES = 32;  // more than the 16 a run can hold open

struct FuzzFile {
  std::string name;
  const char* text;
  std::size_t size;
};

// The files of an input, the main source first; the texts point into `data`.
inline std::vector<FuzzFile> split_fuzz_input(const std::uint8_t* data, std::size_t size) {
  std::vector<FuzzFile> files;
  if (size == 0) return files;
  const char* text = reinterpret_cast<const char*>(data) + 1;
  const char* end = reinterpret_cast<const char*>(data) + size;
  files.push_back({FUZZ_MAIN_SOURCE, text, 0});
  const char* line = text;
  while (line < end) {
    const char* newline = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    const char* next = newline ? newline + 1 : end;
    if (files.size() < MAX_FUZZ_FILES && end - line >= 2 && line[0] == '%' && line[1] == '%') {
      files.back().size = static_cast<std::size_t>(line - files.back().text);
      files.push_back({std::string(line + 2, newline ? newline : end), next, 0});
    }
    line = next;
  }
  files.back().size = static_cast<std::size_t>(end - files.back().text);
  return files;
}

namespace fuzz_detail {
inline std::jmp_buf run_end;
inline int end_status = 0;

// A fatal error or a critical re-open ends the program; here it ends the run.
// The core holds no objects with destructors, and the state is reset after.
[[noreturn]] inline void end_run(int status) {
  end_status = status;
  std::longjmp(run_end, 1);
}
}  // namespace fuzz_detail

// Runs one input on `files`, emptied first so that no input ever reads what
// an earlier one wrote, and returns the exit status. `files` is emptied
// again after the run: what a run allocates it also frees, which keeps the
// fuzzer's leak check quiet.
inline int run_fuzz_input(MemoryFileSystem& files, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  files.reset();
  for (const FuzzFile& file : split_fuzz_input(data, size)) files.add_file(file.name, file.text, file.size);

  // The 256 command lines are made once each, on first use; the assembler
  // only reads its arguments.
  struct CommandLine {
    std::vector<std::string> args;
    std::vector<char*> argv;
  };
  static CommandLine command_lines[256];
  CommandLine& line = command_lines[data[0]];
  if (line.argv.empty()) {
    line.args = fuzz_arguments(data[0], FUZZ_MAIN_SOURCE);
    line.args.insert(line.args.begin(), "korvax");
    for (std::string& arg : line.args) line.argv.push_back(arg.data());
    line.argv.push_back(nullptr);
  }
  const std::vector<std::string>& args = line.args;
  char** const argv = line.argv.data();

  files.install();
  set_program_end_hook(fuzz_detail::end_run);
  reset_program_state();
  int status;
  if (setjmp(fuzz_detail::run_end) == 0) {
    status = run_assembler(static_cast<int>(args.size()), argv);
  } else {
    status = fuzz_detail::end_status;
  }
  reset_program_state();
  set_program_end_hook(nullptr);
  files.uninstall();
  files.reset();
  return status;
}
