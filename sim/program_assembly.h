// One assembly of a source with the assembler's own code, in memory: the
// sources come from the disk, the error, map and object files stay in memory.
// It runs in a child process, so that the assembler's globals and a fatal end
// never touch the caller, who may assemble again (a debugger's restart).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct AssembledSymbol {
  std::string name;  // as the table holds it (folded to lower case without -c)
  std::uint16_t value = 0;
  bool has_value = true;  // an EQU text that evaluates
  bool label = true;      // else an EQU name
  std::string text;       // an EQU name's text
};

struct AssembledProgram {
  bool completed = false;  // the child reported; false when it could not run or died
  int status = 0;          // korvax's exit status: its error count
  bool fatal = false;      // the run ended early through a fatal error
  bool case_sensitive = false;
  std::string console;     // what the run printed
  std::string error_file;  // the outputs, as `korvax SOURCE -e -l -m -o` writes them
  std::string map_file;
  std::string object_file;
  std::vector<AssembledSymbol> symbols;
};

// Assembles `source` (a path as on korvax's command line) with the option
// words `options` ("-8031", "-c") added, in `folder` (the current folder when
// empty): relative names of the source, its includes and the map file's
// entries count from there.
AssembledProgram assemble_program(const std::string& source, const std::vector<std::string>& options,
                                  const std::string& folder = "");

// The value of the label or EQU name `name` under the program's case rule;
// false when there is none or its text has no value.
[[nodiscard]] bool symbol_value(const AssembledProgram& program, const std::string& name, std::uint16_t* value);

}  // namespace sim
