// A whole source of the common Intel-style dialect converted to korvax's
// language, line for line where possible, with every change and every
// refusal reported against its input line.
#pragma once
#include <string>
#include <vector>

#include "lexicon/sfr_tables.h"
#include "port/operand_rewriter.h"

struct PortOptions {
  const SfrTable* chip = nullptr;  // nullptr: the 8031/8032 set
  const char* chip_name = "8032";
  int derivative = -1;            // DERIVATIVE_NONE: any derivative that agrees
  bool short_branches = false;    // CALL/JMP short where the target is known in reach
  bool mark_unconverted = false;  // write refused lines as marked comments
};

struct Conversion {
  std::string text;               // the converted source (complete when errors == 0)
  std::vector<Finding> findings;  // in line order, notes and errors mixed
  int errors = 0;
};

// Never throws; a source that is no text gives one error and no text.
Conversion convert_source(const std::string& source, const PortOptions& options);

// The marker that starts a refused line written under mark_unconverted.
extern const char* const UNCONVERTED_MARK;
