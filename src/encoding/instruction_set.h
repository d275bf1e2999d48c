// The instruction set as the data sheet lists it: every operand form of every
// mnemonic with its opcode, length and machine cycles, and the form behind
// each of the 255 defined opcodes.
#pragma once
#include <cstddef>
#include <cstdint>

// A form over Rn stands for the eight opcodes from `opcode` (R0-R7), one over
// @Ri for two (@R0, @R1), and an addr11 form for the eight 256-byte columns
// of its 2K page (opcode + 20h each).
struct InstructionForm {
  std::uint8_t opcode;  // the form's first opcode
  const char* mnemonic;
  const char* operands;  // the data sheet's operand words: A, Rn, @Ri, direct, #data, bit, rel ...
  std::uint8_t bytes;
  std::uint8_t cycles;  // machine cycles of 12 oscillator periods
};

constexpr std::size_t INSTRUCTION_FORM_COUNT = 111;
extern const InstructionForm instruction_forms[INSTRUCTION_FORM_COUNT];

// How many opcodes a form covers (1, 2 or 8) and the step between them.
[[nodiscard]] int opcodes_of_form(const InstructionForm& form);
[[nodiscard]] int opcode_step(const InstructionForm& form);

// The form that `opcode` encodes, or none for A5h, the one undefined opcode.
// `index` receives the register (Rn, @Ri) or page column (addr11) of the
// opcode within its form, 0 for a form of one opcode.
[[nodiscard]] const InstructionForm* instruction_form(std::uint8_t opcode, int* index = nullptr);
