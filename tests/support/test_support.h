// Helpers shared by the tests: files, temporary folders and running the
// korvax binary as a user would.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

std::string read_file(const std::string& path);
// The data bytes of an Intel HEX text by address; other records are passed over.
std::map<int, int> intel_hex_bytes(const std::string& hex);
void write_file(const std::string& path, const std::string& contents);

// A fresh empty folder under the system's temporary folder.
std::string make_temp_dir(const std::string& prefix);

struct RunResult {
  int status;          // exit status, or minus the signal that ended it
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `program` with `args` in folder `dir`, standard input from the file
// `input` through a pipe (/dev/null when empty).
RunResult run_program(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "");

// The console pointed at a scratch file while the object lives, and back to
// standard output after it.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Everything printed since the capture began.
  std::string text();
  // What was printed since the last take (or since the capture began).
  std::string take();

 private:
  std::string dir_;
  std::size_t taken_ = 0;
};

// Enters a name into `labels` or `equates` from constant texts, with the
// current case option; returns the table's result code.
int define_label(const std::string& name, std::uint16_t value);
int define_equate(const std::string& name, const std::string& text);
