// A whole source of the common Intel-style dialect converted to korvax's
// language, line for line where possible, with every change and every
// refusal reported against its input line.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lexicon/sfr_tables.h"
#include "port/operand_rewriter.h"

struct PortOptions {
  const SfrTable* chip = nullptr;  // nullptr: the 8031/8032 set
  const char* chip_name = "8032";
  int derivative = -1;                    // DERIVATIVE_NONE: any derivative that agrees
  bool short_branches = false;            // CALL/JMP short where the target is known in reach
  bool mark_unconverted = false;          // write refused lines as marked comments
  bool follow_includes = false;           // convert included files too (into an output folder)
  std::vector<std::string> include_dirs;  // searched after the including file's folder
};

// One file of a converted program.
struct ConvertedFile {
  std::string source;              // the input's path, as reported
  std::string output;              // its name in the output folder, as the #include line names it
  std::string text;                // the converted text (complete when errors == 0)
  std::vector<std::size_t> lines;  // for each line of `text`, the input line it comes from (0: made)
};

struct Conversion {
  std::string text;                  // the main file's converted text
  std::vector<ConvertedFile> files;  // the main file first, then the included ones in reading order
  std::vector<Finding> findings;     // in reading order, notes and errors mixed; `file` indexes `files`
  int errors = 0;
  const char* chip_name = "8032";  // the chip set the text is for: the option's, or a $MOD control's
};

// Reads an included file: true and `text` set when `path` can be read.
// A reader may set `path` to the name the file really has, where that differs
// from the name asked for only in case (as on the systems the sources come from).
using SourceReader = std::function<bool(std::string& path, std::string& text)>;

// Never throws; a source that is no text gives one error and no text.
// `path` names the main file (its folder is searched first for includes),
// `output` its converted file's name; without a reader no include is found.
Conversion convert_program(const std::string& path, const std::string& output, const std::string& source,
                           const PortOptions& options, const SourceReader& reader);
// A single source, read from memory: convert_program without included files.
Conversion convert_source(const std::string& source, const PortOptions& options);

// The marker that starts a refused line written under mark_unconverted.
extern const char* const UNCONVERTED_MARK;
