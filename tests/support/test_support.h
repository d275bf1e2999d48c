// Helpers shared by the tests: files, temporary folders and running the
// korvax binary as a user would.
#pragma once
#include <string>
#include <vector>

std::string read_file(const std::string& path);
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
