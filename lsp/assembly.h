// One assembly of a main source with the editor's unsaved buffers, by the
// assembler's own code, in a child process: the child installs the in-memory
// files (buffers over the disk, outputs in memory only), runs the whole
// program as `korvax` would run in the main file's folder, and sends back what
// its error file, map file and object file say, its symbol tables, and where a
// fatal end stopped it. The server's own state never meets the assembler's
// globals, and a fatal end ends only the child.
#pragma once
#include <sys/types.h>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

struct AssemblyInput {
  std::string main_path;                       // absolute, normalized
  std::map<std::string, std::string> buffers;  // absolute path -> text, preferred to the disk
  std::vector<std::string> options;            // option words as on the command line ("-80537", "-c")
};

// A message of the error file, or the message of a fatal end, at a line of
// the file that held the statement.
struct Message {
  std::string path;
  std::uint32_t line = 0;  // 1-based line within that file
  std::string text;        // the error file's text (without the line end), perhaps with the server's detail
  bool warning = false;    // the server's own finding, which korvax does not count
};

// An instruction's bytes (an 8051 instruction has at most three), held in place.
struct CodeBytes {
  static constexpr std::size_t MAX = 3;
  std::array<std::uint8_t, MAX> data{};
  std::uint8_t count = 0;

  [[nodiscard]] const std::uint8_t* begin() const { return data.data(); }
  [[nodiscard]] const std::uint8_t* end() const { return data.data() + count; }
  [[nodiscard]] std::size_t size() const { return count; }
  [[nodiscard]] bool empty() const { return count == 0; }
  std::uint8_t operator[](std::size_t i) const { return data[i]; }
  void push_back(std::uint8_t byte) {
    if (count < MAX) data[count++] = byte;
  }
};

// Every instruction of a result names its file by a view of one of the
// result's instruction_paths, so that thousands of them hold no copies.
struct Instruction {
  std::string_view path;
  std::uint32_t line = 0;
  std::uint16_t address = 0;
  CodeBytes bytes;       // as long as the form of the opcode at the address
  std::size_t span = 0;  // bytes up to the next statement's address (db, dw)
};

struct Symbol {
  std::string name;   // as the table holds it (folded to lower case without -c)
  bool label = true;  // else an EQU name
  std::uint16_t value = 0;
  bool has_value = true;  // an EQU text that evaluates
  std::string text;       // an EQU name's text
};

struct AssemblyResult {
  bool completed = false;  // the child reported; false when it died or timed out
  int status = 0;          // the run's exit status
  bool fatal = false;      // the run ended early (re-open, hash table full, read error, bad chip)
  std::vector<Message> messages;
  std::vector<Instruction> instructions;                              // in the map file's order
  std::shared_ptr<const std::vector<std::string>> instruction_paths;  // what their paths view
  std::vector<int> image;  // the object file's byte at each address, -1 where none
  std::vector<Symbol> symbols;
  std::vector<std::string> files;  // every file the run read, absolute, in order of first opening
  int chip = 0;                    // 0: 8031/8032, 1: 80535, 2: 80537
  bool case_sensitive = false;     // as the command line set it
  std::string console;             // the run's console output
};

// The argument words of the run: the source name, the outputs the server
// reads, then `options`.
std::vector<std::string> assembly_arguments(const AssemblyInput& input);

// What a look at a job found.
enum class JobState {
  RUNNING,  // nothing new
  EARLY,    // the result holds the chip, the case of names, the files read and the symbols: the passes are done
  DONE,     // the result is whole (or the child is gone)
};

// An assembly under way in its child process.
class AssemblyJob {
 public:
  AssemblyJob() = default;
  AssemblyJob(const AssemblyJob&) = delete;
  AssemblyJob& operator=(const AssemblyJob&) = delete;
  ~AssemblyJob();

  // Forks the child; false when no child could be made.
  bool start(AssemblyInput input);
  // The input of the last start, kept until the next one or its release.
  [[nodiscard]] const AssemblyInput& input() const { return input_; }
  // Lets go of the input's texts once its result is read.
  void release_input() { input_ = AssemblyInput(); }
  // The pipe to poll for the child's word that its report is written, -1
  // when none is running.
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool running() const { return pid_ > 0; }
  // Reads the child's word on its report: the early part of the result
  // (once, when the walk begins), then the whole result once the child has
  // said its report is written (or is gone).
  JobState collect(AssemblyResult& result);
  // Kills a child that takes too long.
  void abandon();

 private:
  // Waits for the children that reported and exit on their own: those
  // that are done, or all of them.
  void reap(bool wait);

  pid_t pid_ = -1;
  int fd_ = -1;
  int report_fd_ = -1;  // the memory file the child writes its report into
  std::vector<Symbol> early_symbols_;  // of the early section, which the whole one may leave out
  std::vector<pid_t> exited_;
  AssemblyInput input_;
};

// Starts a job and waits for it: for tests and the benchmark.
AssemblyResult assemble(const AssemblyInput& input);

}  // namespace lsp
