// The chip's SFR and bit names by address, from the assembler's name sets:
// for the disassembly and the variables the debugger shows.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "sim/sfr_map.h"

namespace dap {

struct ChipNames {
  std::map<std::uint8_t, std::string> bytes;  // byte registers
  std::map<std::uint8_t, std::string> bits;   // bits, the plain names (tf0) before the dotted ones (tcon.5)
};

// Lower case, as the name sets hold them; built once per chip.
[[nodiscard]] const ChipNames& chip_names(sim::Chip chip);

}  // namespace dap
