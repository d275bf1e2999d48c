// The eleven operand-form encoders: each serves a group of mnemonics whose
// opcodes follow one pattern, given the group's base opcode. They read the
// operand globals and fill `current_record`, `location_counter` and
// `error_count`.
#pragma once
#include <cstdint>

#include "passes/line_record.h"

// Opcode offsets from a group's base: the columns of the instruction-set map.
constexpr std::uint8_t CARRY_OFFSET = 1;        // clr/cpl/setb c
constexpr std::uint8_t DIRECT_A_OFFSET = 2;     // direct,A
constexpr std::uint8_t DIRECT_DATA_OFFSET = 3;  // direct,#data
constexpr std::uint8_t IMMEDIATE_OFFSET = 4;    // A,#data
constexpr std::uint8_t ACCUMULATOR_OFFSET = 4;  // inc a, dec a
constexpr std::uint8_t DIRECT_OFFSET = 5;       // A,direct; inc/dec direct
constexpr std::uint8_t INDIRECT_OFFSET = 6;     // @R0; @R1 is one more
constexpr std::uint8_t RN_OFFSET = 8;           // R0; Rn is n more

// The opcode `offset` places after `base` in the instruction-set map; opcodes
// are bytes, and every form's offsets keep it within its row.
[[nodiscard]] constexpr std::uint8_t opcode_at(std::uint8_t base, int offset) {
  return static_cast<std::uint8_t>(base + offset);
}

// The console lines of the findings.
constexpr const char* OPERAND_EXPECTED_LINE = "Error: operand expected\n";
constexpr const char* UNEXPECTED_OPERAND_LINE = "Error: unexpected operand\n";
constexpr const char* ILLEGAL_OPERAND_LINE = "Error: illegal operand\n";
constexpr const char* TOO_MANY_OPERANDS_LINE = "Error: too many operands\n";
constexpr const char* BRANCH_TOO_FAR_LINE = "Error: attempt to branch too far\n";

// Every encoder returns true when it assembled the statement completely:
// every value known and no finding. A failed value leaves the statement
// unresolved with its length and opcode decided, and reports nothing.

// nop, ret, reti: no operand; any operand is UNEXPECTED_OPERAND.
bool encode_no_operand(std::uint8_t base_opcode);
// rr, rrc, rl, rlc, swap, da: the one operand A; the code byte stays on every finding.
bool encode_accumulator_only(std::uint8_t base_opcode);
// mul, div: the one operand AB; the code byte stays on every finding.
bool encode_ab_only(std::uint8_t base_opcode);
// push, pop: one direct address; two bytes on every path.
bool encode_direct_byte(std::uint8_t base_opcode);
// add, addc, subb, xch, xchd (without direct destination); anl, orl, xrl
// (with): A,#data, A,@Ri, A,Rn, A,direct, and direct,A and direct,#data. A
// statement of no form holds two bytes without code and stays unresolved.
bool encode_accumulator_source(std::uint8_t base_opcode, bool allow_direct_destination);
// inc (with DPTR), dec: A, @Ri, Rn, direct. A wrong operand count holds one
// byte without code.
bool encode_inc_dec(std::uint8_t base_opcode, bool allow_dptr);
// ljmp, lcall: addr16, high byte first.
bool encode_long_target(std::uint8_t base_opcode);
// ajmp, acall: addr11 within the 2K page of the following instruction.
bool encode_page_target(std::uint8_t base_opcode);
// jc, jnc, jz, jnz, sjmp: rel, reached from the following instruction.
bool encode_relative_target(std::uint8_t base_opcode);
// jbc, jb, jnb: bit,rel.
bool encode_bit_relative(std::uint8_t base_opcode);
// cpl, clr, setb: C or bit. A wrong operand count leaves no code and does
// not move the counter.
bool encode_bit_or_carry(std::uint8_t base_opcode);

// The steps the encoders and the mnemonic handlers share, beside those of
// passes/line_record.h. All of them work on `current_record` and
// `location_counter`.

// The statement becomes of `kind` with the code byte `opcode`, and the
// counter moves past the kind's length.
void set_form(OpTypeValue kind, std::uint8_t opcode);

// Whether the console lines of the operand-count findings are printed.
enum CountLines : bool { COUNT_SILENT = false, COUNT_PRINTED = true };
// True when there are exactly `wanted` operands; fewer give OPERAND_EXPECTED,
// more (also a fourth operand) TOO_MANY_OPERANDS.
[[nodiscard]] bool expect_operands(std::uint8_t wanted, CountLines lines);

// The byte or word value of `text`; false, with the statement marked
// unresolved and the place untouched, when it has none.
[[nodiscard]] bool byte_known(const char* text, std::uint8_t* value);
[[nodiscard]] bool word_known(const char* text, std::uint16_t* value);

// The displacement from the counter (already past the branch) to `target`;
// false, with BRANCH_OUT_OF_BOUNDS recorded and reported, when out of reach.
[[nodiscard]] bool displacement_to(std::uint16_t target, std::uint8_t* displacement);

// The statement becomes the instruction `opcode` of `kind` and the counter
// moves past it; then the byte value of `byte_text`, unless it is null,
// becomes the first operand byte. Returns the statement's completeness.
bool encode_form(OpTypeValue kind, std::uint8_t opcode, const char* byte_text);

// True when the statement was assembled completely: no finding, not unresolved.
[[nodiscard]] bool statement_complete();
