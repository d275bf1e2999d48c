/*
 * Forks a child that runs the assembler with its printed text and its output files held in memory,
 * then sends the results back through a pipe as one report. Both ends of the child's run, the
 * normal one and the fatal one through the program end hook, go through send_report. The parent
 * reads the pipe to its end, collects the child and decodes the fields. A missing or short report
 * leaves `completed` false, and symbol_value searches the symbols of a decoded one.
 */
#include "sim/program_assembly.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/console.h"
#include "driver/memory_file_system.h"
#include "driver/options.h"
#include "driver/run.h"
#include "symbols/evaluator.h"
#include "symbols/symbol_table.h"

namespace sim {

namespace {

// The child's report: fields in a fixed order, each a decimal length, a
// newline and that many bytes.
enum Field { STATUS, FATAL, CASE, CONSOLE, ERRORS, MAP, OBJECT, SYMBOLS, FIELD_COUNT };

// Globals, because the program end hook receives nothing but a status. They are set in the child
// only.
int report_fd = -1;
MemoryFileSystem* child_files = nullptr;

// A pipe may take less than was offered, so the rest is sent again. On an error it gives up, and
// the parent notices the short report in read_field.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

std::string output_of(const char* name) {
  const std::string* text = child_files ? child_files->output(name) : nullptr;
  return text ? *text : std::string();
}

std::string console_text() {
  // The size is taken from the descriptor, so text still in the stdio buffer has to be written out
  // first.
  std::fflush(stdout);
  std::string text;
  off_t size = ::lseek(STDOUT_FILENO, 0, SEEK_END);
  if (size <= 0) return text;
  text.resize(static_cast<std::size_t>(size));
  if (::pread(STDOUT_FILENO, text.data(), text.size(), 0) < 0) text.clear();
  return text;
}

// One symbol a line: "L value name", "E value name text" or "E - name text".
std::string symbol_lines() {
  std::string lines;
  for (const SymbolEntry* head : labels.buckets)
    for (const SymbolEntry* entry = head; entry; entry = entry->next)
      lines += "L " + std::to_string(entry->value) + ' ' + entry->name() + '\n';
  for (const SymbolEntry* head : equates.buckets) {
    for (const SymbolEntry* entry = head; entry; entry = entry->next) {
      std::uint16_t word = 0;
      // An EQU text need not be a number. If it does not evaluate, "-" stands in the value's place
      // and the text is still reported.
      bool known = evaluate_word(entry->text, &word) == EVAL_OK;
      lines +=
          std::string("E ") + (known ? std::to_string(word) : "-") + ' ' + entry->name() + ' ' + entry->text + '\n';
    }
  }
  return lines;
}

// Flushes the streams first, since output_of sees only what has left their buffers. The fields
// must stand in the order of Field. The child leaves by _exit, which runs no exit handlers
// inherited from the parent.
[[noreturn]] void send_report(int status, bool fatal) {
  for (std::FILE* stream : {listing_file, object_file, error_file, map_file})
    if (stream) std::fflush(stream);
  const std::string fields[FIELD_COUNT] = {
      std::to_string(status), fatal ? "1" : "0",   case_sensitive ? "1" : "0", console_text(),
      output_of(error_name),  output_of(map_name), output_of(object_name),     symbol_lines(),
  };
  std::string report;
  // The length in front lets a field hold newlines: "hello" is sent as "5", a newline and "hello".
  for (const std::string& field : fields) report += std::to_string(field.size()) + '\n' + field;
  write_all(report_fd, report);
  ::_exit(0);
}

void end_of_fatal_run(int status) { send_report(status, true); }

[[noreturn]] void run_child(const std::string& source, const std::vector<std::string>& options,
                            const std::string& folder, int fd) {
  report_fd = fd;
  // Leaving without a report is how a failed setup is told: the parent finds an empty pipe.
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(2);
  // The child must not consume the caller's standard input, which may be meant for the simulated
  // UART.
  int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
  int console = ::memfd_create("korvax-console", 0);
  if (console < 0) ::_exit(2);
  ::dup2(console, STDOUT_FILENO);
  static MemoryFileSystem files;
  child_files = &files;
  char here[4096];
  // This comes after the chdir, so the current folder is already the one that relative names count
  // from.
  files.read_disk_under(::getcwd(here, sizeof here) ? here : ".");
  files.install();
  set_program_end_hook(end_of_fatal_run);

  std::vector<std::string> words = {"korvax", source, "-e", "-l", "-m", "-o", "-qx"};
  words.insert(words.end(), options.begin(), options.end());
  // The pointers lead into `words`, which must not change from here on. argv ends with a null
  // pointer, as a main function expects.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int status = run_assembler(static_cast<int>(words.size()), argv.data());
  send_report(status, false);
}

// Moves `at` past the field only on success. A length that reaches beyond the report means the
// child was cut off while sending.
bool read_field(const std::string& report, std::size_t& at, std::string& field) {
  std::size_t newline = report.find('\n', at);
  if (newline == std::string::npos) return false;
  std::size_t length = std::strtoul(report.substr(at, newline - at).c_str(), nullptr, 10);
  if (newline + 1 + length > report.size()) return false;
  field = report.substr(newline + 1, length);
  at = newline + 1 + length;
  return true;
}

void read_symbols(const std::string& lines, std::vector<AssembledSymbol>& symbols) {
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at);
    at = end + 1;
    // The value starts at index 2. In "E 16 size 10h" the spaces at 4 and 9 bound the name "size",
    // and the rest, "10h", is the text, which may contain spaces itself.
    std::size_t value_end = line.find(' ', 2);
    // The shortest usable line, such as "L 0 a", has five characters.
    if (line.size() < 5 || line[1] != ' ' || value_end == std::string::npos) continue;
    std::size_t name_end = line.find(' ', value_end + 1);
    AssembledSymbol symbol;
    symbol.label = line[0] == 'L';
    std::string value = line.substr(2, value_end - 2);
    symbol.has_value = value != "-";
    if (symbol.has_value) symbol.value = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 10));
    symbol.name =
        line.substr(value_end + 1, name_end == std::string::npos ? std::string::npos : name_end - value_end - 1);
    if (!symbol.label && name_end != std::string::npos) symbol.text = line.substr(name_end + 1);
    symbols.push_back(std::move(symbol));
  }
}

}  // namespace

AssembledProgram assemble_program(const std::string& source, const std::vector<std::string>& options,
                                  const std::string& folder) {
  AssembledProgram program;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return program;
  // Text pending in a stdio buffer would be copied by the fork, and the child would then flush the
  // caller's output into its own console text.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return program;
  }
  if (child == 0) {
    ::close(pipe_ends[0]);
    run_child(source, options, folder, pipe_ends[1]);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[65536];
  // The pipe is emptied before the wait: a report larger than the pipe holds would block the child
  // in write while the parent waited for it. The end of file comes only because the parent has
  // closed its own writing end.
  for (;;) {
    ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int wait_status = 0;
  // Collects the child so that no zombie stays. Success is judged by the report, not by the wait
  // status.
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }

  std::string fields[FIELD_COUNT];
  std::size_t at = 0;
  for (std::string& field : fields)
    if (!read_field(report, at, field)) return program;
  program.completed = true;
  program.status = std::atoi(fields[STATUS].c_str());
  program.fatal = fields[FATAL] == "1";
  program.case_sensitive = fields[CASE] == "1";
  program.console = std::move(fields[CONSOLE]);
  program.error_file = std::move(fields[ERRORS]);
  program.map_file = std::move(fields[MAP]);
  program.object_file = std::move(fields[OBJECT]);
  read_symbols(fields[SYMBOLS], program.symbols);
  return program;
}

bool symbol_value(const AssembledProgram& program, const std::string& name, std::uint16_t* value) {
  std::string key = name;
  // Without case sensitivity the table holds lower-case names, so "LOOP" is looked up as "loop".
  if (!program.case_sensitive)
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const AssembledSymbol& symbol : program.symbols) {
    // An EQU name without a value is passed over and the search goes on.
    if (symbol.name != key || !symbol.has_value) continue;
    *value = symbol.value;
    return true;
  }
  return false;
}

}  // namespace sim
