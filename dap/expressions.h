// The debugger's expressions: korvax's numbers, character constants, labels,
// EQU names, low() and high(), with the machine's registers and memory cells
// and C's comparison and logic operators, for watches, hovers, conditions
// and logpoints.
//
//   a == 3          r7 > 10 && cy        [30h] + 1       @r0
//   p1.0            tf0                  xdata[dptr]     high(table) * 2
//
// Register and SFR names give their contents; labels and EQU names their
// values. [x] is the direct address x (SFRs above 7Fh), idata[x], xdata[x]
// and code[x] the other memories, @r0, @r1 and @dptr the indirect cells.
#pragma once
#include <cstdint>
#include <string>

#include "dap/program.h"
#include "sim/machine.h"

namespace dap {

struct Value {
  long number = 0;
  bool is_bit = false;  // a flag or a bit: shown as 0/1
};

// False with `error` set when the text is not an expression or names
// something unknown.
[[nodiscard]] bool evaluate(const std::string& text, const sim::Machine& machine, const DebugProgram& program,
                            Value* value, std::string* error);

// The value in hex, decimal and, for bits, alone: "0x1F (31)" or "1".
std::string format_value(const Value& value);

}  // namespace dap
