// Instructions back as text, from the assembler's own instruction table:
// registers and SFRs by the chip's names, targets by their labels.
#pragma once
#include <cstdint>
#include <string>

#include "dap/program.h"
#include "sim/sfr_map.h"

namespace dap {

struct Disassembled {
  std::string text;         // "mov a,#12h", "sjmp loop", "db 0A5h"
  std::string bytes;        // "74 12"
  std::uint8_t length = 1;  // bytes the instruction takes
};

[[nodiscard]] Disassembled disassemble(const std::uint8_t* code, std::uint16_t address, sim::Chip chip,
                                       const DebugProgram& program);

}  // namespace dap
