// The converted program assembled in memory with the assembler's own code
// before anything is written: what korvax would report, by converted file
// and line. The run goes in a child process, since a fatal end of a run ends
// the process it runs in.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct AssemblyError {
  std::string file;  // as the converted program names it
  std::size_t line;  // 1-based, within that file; 0 for the run as a whole
  std::string text;
};

// A statement's address from korvax's map file.
struct PlacedLine {
  std::string file;  // as the converted program names it
  std::size_t line;  // 1-based, within that file
  long address;
};

// `files` holds each converted file under the name the program's #include
// lines use, the main file first; `chip` is korvax's chip option ("-8032").
// `twice` receives the first address the object file writes more than once
// (code that runs into a later ORG), or -1, and `placed` the statements'
// addresses. False when the check could not run at all.
bool assemble_in_memory(const std::vector<std::pair<std::string, std::string>>& files, const std::string& chip,
                        std::vector<AssemblyError>& errors, long& twice, std::vector<PlacedLine>& placed);
