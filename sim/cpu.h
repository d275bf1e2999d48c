// The instruction set's semantics: one handler per operand form, found for
// each opcode through the assembler's own instruction table, which also gives
// every opcode's length and machine cycles.
#pragma once
#include <cstdint>

namespace sim {

class Machine;

// Executes the instruction at the PC through the machine's memory interface
// and returns its machine cycles; 0 for the undefined opcode A5h, which
// leaves the PC on it and changes nothing.
int execute(Machine& machine);

// The machine cycles and bytes of `opcode` (0 for A5h).
[[nodiscard]] int opcode_cycles(std::uint8_t opcode);
[[nodiscard]] int opcode_bytes(std::uint8_t opcode);

// Whether every form of the instruction table has a handler here (the
// start-up builds the opcode map from the table and counts misses).
[[nodiscard]] bool every_form_has_semantics();

}  // namespace sim
