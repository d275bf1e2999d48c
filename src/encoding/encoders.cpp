#include "encoding/encoders.h"

#include "driver/console.h"
#include "encoding/operand_forms.h"
#include "lexicon/text_helpers.h"
#include "passes/dispatcher.h"
#include "passes/line_record.h"
#include "symbols/evaluator.h"

namespace {

constexpr std::uint8_t INC_DPTR_OPCODE = 0xA3;  // inc dptr

// addr11: the target must share bits 15-11 with the following instruction;
// its bits 10-8 go into opcode bits 7-5.
constexpr std::uint16_t PAGE_MASK = 0xF800;
constexpr std::uint16_t PAGE_HIGH_BITS = 0x0700;
constexpr int PAGE_BITS_SHIFT = 3;

// A,Rn and Rn with a numeric literal: a number of 8 or more holds the one byte
// without code and stays unresolved, so that pass 2 reports it.
bool encode_register(std::uint8_t base_opcode, int number) {
  if (is_register_number(number)) return encode_form(OPTYPE_CODE1, opcode_at(base_opcode, RN_OFFSET + number), nullptr);
  encode_form(OPTYPE_CODE1, 0, nullptr);
  current_record->unresolved = 1;
  return false;
}

// ljmp, lcall, ajmp, acall and the short branches: the form is fixed whatever
// the operands; then the one target. False when it has no value or the
// operand count is wrong.
bool encode_target_form(OpTypeValue kind, std::uint8_t opcode, std::uint16_t* target) {
  begin_statement();
  encode_form(kind, opcode, nullptr);
  return expect_operands(1, COUNT_PRINTED) && word_known(operand1, target);
}

// The one-operand statements of A or AB; the code byte stays on every finding.
bool encode_single_word(std::uint8_t base_opcode, OperandWord wanted) {
  begin_statement();
  encode_form(OPTYPE_CODE1, base_opcode, nullptr);
  if (operand_count == 0)
    record_finding(OPERAND_EXPECTED, OPERAND_EXPECTED_LINE);
  else if (operand_count > 1)
    record_finding(UNEXPECTED_OPERAND, UNEXPECTED_OPERAND_LINE);
  else if (operand_word(operand1) != wanted)
    record_finding(ILLEGAL_OPERAND, ILLEGAL_OPERAND_LINE);
  return statement_complete();
}

// A as destination. Returns false only when the source is a direct address
// without value and a direct destination may still be tried.
bool encode_accumulator_destination(std::uint8_t base_opcode, bool allow_direct_destination) {
  const char* source = operand2;
  if (is_immediate(source)) {
    encode_form(OPTYPE_CODE2, base_opcode + IMMEDIATE_OFFSET, source + 1);
    return true;
  }
  if (is_indirect(source)) {
    OperandWord word = operand_word(source);
    if (is_indirect_register(word)) {
      encode_form(OPTYPE_CODE1, opcode_at(base_opcode, INDIRECT_OFFSET + indirect_register_index(word)), nullptr);
    } else {
      encode_form(OPTYPE_CODE1, 0, nullptr);
      record_finding(ILLEGAL_OPERAND, nullptr);
    }
    return true;
  }
  int number = register_literal(source);
  if (number != NO_REGISTER) {
    encode_register(base_opcode, number);
    return true;
  }
  std::uint8_t direct = 0;
  if (evaluate_byte(source, &direct) == EVAL_OK) {
    set_form(OPTYPE_CODE2, base_opcode + DIRECT_OFFSET);
    current_record->operand_bytes[0] = direct;
    return true;
  }
  if (allow_direct_destination) return false;
  // A,direct waiting for its value: the opcode is written once it is known.
  set_kind_and_advance(OPTYPE_CODE2);
  current_record->unresolved = 1;
  return true;
}

}  // namespace

void set_form(OpTypeValue kind, std::uint8_t opcode) {
  set_kind_and_advance(kind);
  current_record->first_byte = opcode;
}

bool expect_operands(std::uint8_t wanted, CountLines lines) {
  if (operand_count < wanted) {
    record_finding(OPERAND_EXPECTED, lines ? OPERAND_EXPECTED_LINE : nullptr);
    return false;
  }
  if (operand_count > wanted) {
    record_finding(TOO_MANY_OPERANDS, lines ? TOO_MANY_OPERANDS_LINE : nullptr);
    return false;
  }
  return true;
}

bool byte_known(const char* text, std::uint8_t* value) {
  if (evaluate_byte(text, value) == EVAL_OK) return true;
  current_record->unresolved = 1;
  return false;
}

bool word_known(const char* text, std::uint16_t* value) {
  if (evaluate_word(text, value) == EVAL_OK) return true;
  current_record->unresolved = 1;
  return false;
}

bool displacement_to(std::uint16_t target, std::uint8_t* displacement) {
  if (!short_branch_in_range(location_counter, target)) {
    record_finding(BRANCH_OUT_OF_BOUNDS, BRANCH_TOO_FAR_LINE);
    return false;
  }
  *displacement = low_byte(static_cast<std::uint16_t>(target - location_counter));
  return true;
}

bool encode_form(OpTypeValue kind, std::uint8_t opcode, const char* byte_text) {
  set_form(kind, opcode);
  std::uint8_t value = 0;
  if (byte_text && byte_known(byte_text, &value)) current_record->operand_bytes[0] = value;
  return statement_complete();
}

bool statement_complete() { return current_record->errors == 0 && current_record->unresolved == 0; }

bool encode_no_operand(std::uint8_t base_opcode) {
  begin_statement();
  encode_form(OPTYPE_CODE1, base_opcode, nullptr);
  if (operand_count != 0) record_finding(UNEXPECTED_OPERAND, UNEXPECTED_OPERAND_LINE);
  return statement_complete();
}

bool encode_accumulator_only(std::uint8_t base_opcode) { return encode_single_word(base_opcode, WORD_A); }

bool encode_ab_only(std::uint8_t base_opcode) { return encode_single_word(base_opcode, WORD_AB); }

bool encode_direct_byte(std::uint8_t base_opcode) {
  begin_statement();
  // Two bytes on every path; the value only with exactly one operand.
  return encode_form(OPTYPE_CODE2, base_opcode, expect_operands(1, COUNT_PRINTED) ? operand1 : nullptr);
}

bool encode_accumulator_source(std::uint8_t base_opcode, bool allow_direct_destination) {
  begin_statement();
  if (!expect_operands(2, COUNT_PRINTED)) {
    encode_form(OPTYPE_CODE1, 0, nullptr);
    return false;
  }
  if (operand_word(operand1) == WORD_A && encode_accumulator_destination(base_opcode, allow_direct_destination))
    return statement_complete();
  if (allow_direct_destination) {
    if (is_immediate(operand2)) {
      // Data first, then the destination; the destination is the first byte.
      set_form(OPTYPE_CODE3, base_opcode + DIRECT_DATA_OFFSET);
      std::uint8_t data = 0;
      std::uint8_t direct = 0;
      if (!byte_known(operand2 + 1, &data) || !byte_known(operand1, &direct)) return false;
      current_record->operand_bytes[0] = direct;
      current_record->operand_bytes[1] = data;
      return true;
    }
    if (operand_word(operand2) == WORD_A) return encode_form(OPTYPE_CODE2, base_opcode + DIRECT_A_OFFSET, operand1);
  }
  // No form yet. The two bytes hold the place of A,direct, which a source
  // defined further down becomes in pass 2; anything else stays unresolved.
  set_form(OPTYPE_NONE, 0);
  current_record->unresolved = 1;
  advance_counter(kind_length(OPTYPE_CODE2));
  return false;
}

bool encode_inc_dec(std::uint8_t base_opcode, bool allow_dptr) {
  begin_statement();
  if (!expect_operands(1, COUNT_PRINTED)) {
    // One byte of address space without code.
    set_form(OPTYPE_NONE, 0);
    advance_counter(kind_length(OPTYPE_CODE1));
    return false;
  }
  const OperandWord word = operand_word(operand1);
  if (allow_dptr && word == WORD_DPTR) return encode_form(OPTYPE_CODE1, INC_DPTR_OPCODE, nullptr);
  if (word == WORD_A) return encode_form(OPTYPE_CODE1, base_opcode + ACCUMULATOR_OFFSET, nullptr);
  if (is_indirect_register(word))
    return encode_form(OPTYPE_CODE1, opcode_at(base_opcode, INDIRECT_OFFSET + indirect_register_index(word)), nullptr);
  int number = register_literal(operand1);
  if (number != NO_REGISTER) return encode_register(base_opcode, number);
  // direct: the opcode is written once the value is known.
  set_kind_and_advance(OPTYPE_CODE2);
  std::uint8_t direct = 0;
  if (!byte_known(operand1, &direct)) return false;
  current_record->first_byte = base_opcode + DIRECT_OFFSET;
  current_record->operand_bytes[0] = direct;
  return true;
}

bool encode_long_target(std::uint8_t base_opcode) {
  std::uint16_t target = 0;
  if (!encode_target_form(OPTYPE_CODE3, base_opcode, &target)) return false;
  current_record->operand_bytes[0] = high_byte(target);
  current_record->operand_bytes[1] = low_byte(target);
  return true;
}

bool encode_page_target(std::uint8_t base_opcode) {
  std::uint16_t target = 0;
  if (!encode_target_form(OPTYPE_CODE2, base_opcode, &target)) return false;
  if ((location_counter & PAGE_MASK) != (target & PAGE_MASK)) {
    record_finding(BRANCH_OUT_OF_BOUNDS, BRANCH_TOO_FAR_LINE);
    return false;
  }
  current_record->first_byte = static_cast<std::uint8_t>(base_opcode | (target & PAGE_HIGH_BITS) >> PAGE_BITS_SHIFT);
  current_record->operand_bytes[0] = low_byte(target);
  return true;
}

bool encode_relative_target(std::uint8_t base_opcode) {
  std::uint16_t target = 0;
  std::uint8_t displacement = 0;
  if (!encode_target_form(OPTYPE_CODE2, base_opcode, &target) || !displacement_to(target, &displacement)) return false;
  current_record->operand_bytes[0] = displacement;
  return true;
}

bool encode_bit_relative(std::uint8_t base_opcode) {
  begin_statement();
  encode_form(OPTYPE_CODE3, base_opcode, nullptr);
  std::uint8_t bit = 0;
  std::uint16_t target = 0;
  std::uint8_t displacement = 0;
  if (!expect_operands(2, COUNT_PRINTED) || !byte_known(operand1, &bit) || !word_known(operand2, &target) ||
      !displacement_to(target, &displacement))
    return false;
  current_record->operand_bytes[0] = bit;
  current_record->operand_bytes[1] = displacement;
  return true;
}

bool encode_bit_or_carry(std::uint8_t base_opcode) {
  begin_statement();
  if (!expect_operands(1, COUNT_PRINTED)) {
    set_kind_and_advance(OPTYPE_NONE);
    return false;
  }
  if (operand_word(operand1) == WORD_C) return encode_form(OPTYPE_CODE1, base_opcode + CARRY_OFFSET, nullptr);
  return encode_form(OPTYPE_CODE2, base_opcode, operand1);
}
