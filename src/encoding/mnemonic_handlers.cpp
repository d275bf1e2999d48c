#include "encoding/mnemonic_handlers.h"

#include <iterator>

#include "encoding/encoders.h"
#include "encoding/operand_forms.h"
#include "lexicon/text_helpers.h"
#include "passes/line_record.h"

namespace {

// ---- anl, orl: the carry forms, else the accumulator-source group ----

struct CarryLogic {
  std::uint8_t carry_bit;             // C,bit
  std::uint8_t carry_complement_bit;  // C,/bit
  std::uint8_t accumulator_base;      // A,... and direct,...
};
constexpr CarryLogic ANL_OPCODES = {0x82, 0xB0, 0x50};  // anl
constexpr CarryLogic ORL_OPCODES = {0x72, 0xA0, 0x40};  // orl

void encode_carry_logic(const CarryLogic& opcodes) {
  if (operand_count != 2 || operand_word(operand1) != WORD_C) {
    encode_accumulator_source(opcodes.accumulator_base, true);
    return;
  }
  begin_statement();
  set_kind_and_advance(OPTYPE_CODE2);
  const bool complemented = is_complemented_bit(operand2);
  std::uint8_t bit = 0;
  // The opcode is written once the bit address is known.
  if (!byte_known(complemented ? operand2 + 1 : operand2, &bit)) return;
  current_record->first_byte = complemented ? opcodes.carry_complement_bit : opcodes.carry_bit;
  current_record->operand_bytes[0] = bit;
}

int handle_anl() {
  encode_carry_logic(ANL_OPCODES);
  return 0;
}

int handle_orl() {
  encode_carry_logic(ORL_OPCODES);
  return 0;
}

// ---- clr, cpl: A, else C or bit ----

constexpr std::uint8_t CLR_A = 0xE4;    // clr a
constexpr std::uint8_t CLR_BIT = 0xC2;  // clr bit; clr c is one more
constexpr std::uint8_t CPL_A = 0xF4;    // cpl a
constexpr std::uint8_t CPL_BIT = 0xB2;  // cpl bit; cpl c is one more

// Operands after an A are ignored; a fourth operand is too many all the same.
void encode_accumulator_or_bit(std::uint8_t accumulator_opcode, std::uint8_t bit_base) {
  if (operand_count == MORE_THAN_THREE_OPERANDS || operand_word(operand1) != WORD_A) {
    encode_bit_or_carry(bit_base);
    return;
  }
  begin_statement();
  encode_form(OPTYPE_CODE1, accumulator_opcode, nullptr);
}

int handle_clr() {
  encode_accumulator_or_bit(CLR_A, CLR_BIT);
  return 0;
}

int handle_cpl() {
  encode_accumulator_or_bit(CPL_A, CPL_BIT);
  return 0;
}

// ---- cjne: A,#data,rel; A,direct,rel; @Ri,#data,rel; Rn,#data,rel ----

constexpr std::uint8_t CJNE_A_DATA = 0xB4;    // cjne a,#data,rel
constexpr std::uint8_t CJNE_A_DIRECT = 0xB5;  // cjne a,direct,rel
constexpr std::uint8_t CJNE_AT_RI = 0xB6;     // cjne @Ri,#data,rel
constexpr std::uint8_t CJNE_RN = 0xB8;        // cjne Rn,#data,rel

int handle_cjne() {
  begin_statement();
  if (!expect_operands(3, COUNT_SILENT)) {
    set_form(OPTYPE_NONE, 0);
    return 0;
  }
  const OperandWord destination = operand_word(operand1);
  const int number = register_literal(operand1);
  const char* compared = nullptr;  // the data or direct text
  if (is_register_number(number) || is_indirect_register(destination)) {
    set_form(OPTYPE_CODE3, is_register_number(number) ? opcode_at(CJNE_RN, number)
                                                      : opcode_at(CJNE_AT_RI, indirect_register_index(destination)));
    if (!is_immediate(operand2)) {
      record_finding(ILLEGAL_OPERAND, nullptr);
      return 0;
    }
    compared = operand2 + 1;
  } else if (destination == WORD_A) {
    const bool immediate = is_immediate(operand2);
    set_form(OPTYPE_CODE3, immediate ? CJNE_A_DATA : CJNE_A_DIRECT);
    compared = immediate ? operand2 + 1 : operand2;
  } else {
    set_kind_and_advance(OPTYPE_NONE);
    record_finding(ILLEGAL_OPERAND, nullptr);
    return 0;
  }
  std::uint8_t value = 0;
  std::uint16_t target = 0;
  std::uint8_t displacement = 0;
  if (!byte_known(compared, &value) || !word_known(operand3, &target) || !displacement_to(target, &displacement))
    return 0;
  // Both bytes together, only once the branch is known to reach.
  current_record->operand_bytes[0] = value;
  current_record->operand_bytes[1] = displacement;
  return 0;
}

// ---- djnz: Rn,rel; direct,rel ----

constexpr std::uint8_t DJNZ_DIRECT = 0xD5;  // djnz direct,rel
constexpr std::uint8_t DJNZ_RN = 0xD8;      // djnz Rn,rel

int handle_djnz() {
  begin_statement();
  if (!expect_operands(2, COUNT_SILENT)) {
    set_form(OPTYPE_NONE, 0);
    return 0;
  }
  std::uint16_t target = 0;
  std::uint8_t displacement = 0;
  const int number = register_literal(operand1);
  if (is_register_number(number)) {
    set_form(OPTYPE_CODE2, opcode_at(DJNZ_RN, number));
    if (word_known(operand2, &target) && displacement_to(target, &displacement))
      current_record->operand_bytes[0] = displacement;
    return 0;
  }
  // The direct byte is written at once, the displacement once it reaches.
  if (!encode_form(OPTYPE_CODE3, DJNZ_DIRECT, operand1)) return 0;
  if (word_known(operand2, &target) && displacement_to(target, &displacement))
    current_record->operand_bytes[1] = displacement;
  return 0;
}

// ---- jmp: only @A+DPTR; never a stand-in for sjmp, ajmp or ljmp ----

constexpr std::uint8_t JMP_AT_A_DPTR = 0x73;  // jmp @a+dptr

int handle_jmp() {
  begin_statement();
  encode_form(OPTYPE_CODE1, JMP_AT_A_DPTR, nullptr);
  if (expect_operands(1, COUNT_PRINTED) && operand_word(operand1) != WORD_AT_A_DPTR)
    record_finding(ILLEGAL_OPERAND, nullptr);
  return 0;
}

// ---- mov: the first matching form decides ----

constexpr std::uint8_t MOV_DPTR_DATA = 0x90;      // mov dptr,#data16
constexpr std::uint8_t MOV_A_DATA = 0x74;         // mov a,#data
constexpr std::uint8_t MOV_A_AT_RI = 0xE6;        // mov a,@Ri
constexpr std::uint8_t MOV_A_RN = 0xE8;           // mov a,Rn
constexpr std::uint8_t MOV_A_DIRECT = 0xE5;       // mov a,direct
constexpr std::uint8_t MOV_DIRECT_A = 0xF5;       // mov direct,a
constexpr std::uint8_t MOV_DIRECT_DATA = 0x75;    // mov direct,#data
constexpr std::uint8_t MOV_DIRECT_AT_RI = 0x86;   // mov direct,@Ri
constexpr std::uint8_t MOV_DIRECT_RN = 0x88;      // mov direct,Rn
constexpr std::uint8_t MOV_C_BIT = 0xA2;          // mov c,bit
constexpr std::uint8_t MOV_BIT_C = 0x92;          // mov bit,c
constexpr std::uint8_t MOV_DIRECT_DIRECT = 0x85;  // mov direct,direct (source byte first)

// mov to @Ri or Rn: one opcode per source form, the register added to it.
struct MovToRegister {
  std::uint8_t data;         // #data
  std::uint8_t accumulator;  // a
  std::uint8_t direct;       // direct
};
constexpr MovToRegister MOV_TO_AT_RI = {0x76, 0xF6, 0xA6};  // mov @Ri,...
constexpr MovToRegister MOV_TO_RN = {0x78, 0xF8, 0xA8};     // mov Rn,...

void mov_to_dptr() {
  set_form(OPTYPE_CODE3, MOV_DPTR_DATA);
  if (!is_immediate(operand2)) {
    record_finding(ILLEGAL_OPERAND, ILLEGAL_OPERAND_LINE);
    return;
  }
  std::uint16_t data = 0;
  if (!word_known(operand2 + 1, &data)) return;
  current_record->operand_bytes[0] = high_byte(data);
  current_record->operand_bytes[1] = low_byte(data);
}

// A source that A cannot take: no code, and the counter stays.
void refuse_without_code() {
  set_kind_and_advance(OPTYPE_NONE);
  record_finding(ILLEGAL_OPERAND, nullptr);
}

void mov_to_accumulator(OperandWord source) {
  if (is_immediate(operand2)) {
    encode_form(OPTYPE_CODE2, MOV_A_DATA, operand2 + 1);
    return;
  }
  if (is_indirect(operand2)) {
    if (is_indirect_register(source))
      encode_form(OPTYPE_CODE1, MOV_A_AT_RI + indirect_register_index(source), nullptr);
    else
      refuse_without_code();
    return;
  }
  const int number = register_literal(operand2);
  if (is_register_number(number))
    encode_form(OPTYPE_CODE1, opcode_at(MOV_A_RN, number), nullptr);
  else if (number != NO_REGISTER)
    refuse_without_code();  // r8 and above
  else
    encode_form(OPTYPE_CODE2, MOV_A_DIRECT, operand2);
}

void mov_to_register(const MovToRegister& opcodes, std::uint8_t offset, OperandWord source) {
  if (is_immediate(operand2))
    encode_form(OPTYPE_CODE2, opcodes.data + offset, operand2 + 1);
  else if (source == WORD_A)
    encode_form(OPTYPE_CODE1, opcodes.accumulator + offset, nullptr);
  else
    encode_form(OPTYPE_CODE2, opcodes.direct + offset, operand2);
}

// Three-byte forms with two values: the one evaluated first is written at
// once into `first_slot`, then the other into the remaining operand byte.
void encode_two_values(std::uint8_t opcode, const char* first_text, int first_slot, const char* second_text) {
  set_form(OPTYPE_CODE3, opcode);
  std::uint8_t value = 0;
  if (!byte_known(first_text, &value)) return;
  current_record->operand_bytes[first_slot] = value;
  if (byte_known(second_text, &value)) current_record->operand_bytes[1 - first_slot] = value;
}

void mov_to_direct(OperandWord destination, OperandWord source) {
  int number = NO_REGISTER;
  if (source == WORD_A)
    encode_form(OPTYPE_CODE2, MOV_DIRECT_A, operand1);
  else if (is_immediate(operand2))
    encode_two_values(MOV_DIRECT_DATA, operand2 + 1, 1, operand1);  // data first
  else if (is_indirect_register(source))
    encode_form(OPTYPE_CODE2, MOV_DIRECT_AT_RI + indirect_register_index(source), operand1);
  else if (is_register_number(number = register_expression(operand2)))
    encode_form(OPTYPE_CODE2, opcode_at(MOV_DIRECT_RN, number), operand1);
  else if (destination == WORD_C)
    encode_form(OPTYPE_CODE2, MOV_C_BIT, operand2);
  else if (source == WORD_C)
    encode_form(OPTYPE_CODE2, MOV_BIT_C, operand1);
  else
    encode_two_values(MOV_DIRECT_DIRECT, operand1, 1, operand2);  // destination first
}

constexpr std::uint8_t NOP_OPCODE = 0x00;

// A statement assembled again keeps the address space it held, since the
// statements after it were placed by it. A register name defined further
// down makes mov take the direct form in pass 1 and the shorter register form
// in pass 2: the bytes left over become nops rather than a hole in the code,
// which the processor would run into. A name that the case controls make
// mean something else in pass 2 can ask for a longer form instead, which
// would overlap the next statement: the statement keeps its space and is
// reported as unresolved.
void keep_held_length(std::uint8_t held) {
  const std::uint8_t length = current_record->OpType;
  if (held < OPTYPE_CODE1 || held > OPTYPE_CODE3 || length < OPTYPE_CODE1) return;
  if (length > held) {
    current_record->OpType = held;
    current_record->unresolved = 1;
    location_counter = static_cast<std::uint16_t>(current_record->address + held);
    return;
  }
  if (length == held) return;
  for (std::uint8_t position = length; position < held; ++position)
    current_record->operand_bytes[position - 1] = NOP_OPCODE;
  current_record->OpType = held;
  advance_counter(held - length);
}

int handle_mov() {
  const std::uint8_t held = current_record->OpType;  // 0 on a new record
  begin_statement();
  if (!expect_operands(2, COUNT_PRINTED)) {
    set_kind_and_advance(OPTYPE_NONE);
    return 0;
  }
  const OperandWord destination = operand_word(operand1);
  const OperandWord source = operand_word(operand2);
  int number = NO_REGISTER;
  if (destination == WORD_DPTR)
    mov_to_dptr();
  else if (destination == WORD_A)
    mov_to_accumulator(source);
  else if (is_indirect_register(destination))
    mov_to_register(MOV_TO_AT_RI, indirect_register_index(destination), source);
  else if (is_register_number(number = register_expression(operand1)))
    mov_to_register(MOV_TO_RN, static_cast<std::uint8_t>(number), source);
  else
    mov_to_direct(destination, source);
  keep_held_length(held);
  return 0;
}

// ---- movc: a,@a+dptr; a,@a+pc ----

constexpr std::uint8_t MOVC_A_AT_A_PC = 0x83;    // movc a,@a+pc
constexpr std::uint8_t MOVC_A_AT_A_DPTR = 0x93;  // movc a,@a+dptr

int handle_movc() {
  begin_statement();
  set_kind_and_advance(OPTYPE_CODE1);  // the opcode only for an accepted form
  if (!expect_operands(2, COUNT_PRINTED)) return 0;
  if (operand_word(operand1) != WORD_A) {
    record_finding(ILLEGAL_OPERAND, ILLEGAL_OPERAND_LINE);
    return 0;
  }
  const OperandWord source = operand_word(operand2);
  if (source == WORD_AT_A_DPTR)
    current_record->first_byte = MOVC_A_AT_A_DPTR;
  else if (source == WORD_AT_A_PC)
    current_record->first_byte = MOVC_A_AT_A_PC;
  else
    record_finding(ILLEGAL_OPERAND, nullptr);
  return 0;
}

// ---- movx: a,@dptr; a,@Ri; @dptr,a; @Ri,a ----

// The code byte a refused movx keeps: that of jmp @a+dptr.
constexpr std::uint8_t MOVX_REFUSED = 0x73;

struct MovxForm {
  OperandWord destination;
  OperandWord source;
  std::uint8_t opcode;
};
// clang-format off
constexpr MovxForm movx_forms[] = {
    {WORD_A, WORD_AT_DPTR, 0xE0},  // movx a,@dptr
    {WORD_A, WORD_AT_R0, 0xE2},    // movx a,@r0
    {WORD_A, WORD_AT_R1, 0xE3},    // movx a,@r1
    {WORD_AT_DPTR, WORD_A, 0xF0},  // movx @dptr,a
    {WORD_AT_R0, WORD_A, 0xF2},    // movx @r0,a
    {WORD_AT_R1, WORD_A, 0xF3},    // movx @r1,a
};
// clang-format on

int handle_movx() {
  begin_statement();
  encode_form(OPTYPE_CODE1, MOVX_REFUSED, nullptr);
  if (!expect_operands(2, COUNT_PRINTED)) return 0;
  const OperandWord destination = operand_word(operand1);
  const OperandWord source = operand_word(operand2);
  for (const MovxForm& form : movx_forms) {
    if (form.destination == destination && form.source == source) {
      current_record->first_byte = form.opcode;
      return 0;
    }
  }
  record_finding(ILLEGAL_OPERAND, nullptr);
  return 0;
}

// ---- xch, xchd: the accumulator-source group, with forms refused ----

constexpr std::uint8_t XCH_BASE = 0xC0;   // xch
constexpr std::uint8_t XCHD_BASE = 0xD0;  // xchd

// A refused form keeps the address space of the form it was taken for, with
// one code byte 00.
void refuse_form() {
  current_record->OpType = OPTYPE_CODE1;  // the counter stays where the taken form put it
  current_record->first_byte = 0;
  record_finding(ILLEGAL_OPERAND, nullptr);
}

int handle_xch() {
  // A,#data would be swap's opcode.
  if (encode_accumulator_source(XCH_BASE, false) && current_record->first_byte == XCH_BASE + IMMEDIATE_OFFSET)
    refuse_form();
  return 0;
}

int handle_xchd() {
  // Only A,@Ri exists.
  if (encode_accumulator_source(XCHD_BASE, false) && current_record->first_byte != XCHD_BASE + INDIRECT_OFFSET &&
      current_record->first_byte != XCHD_BASE + INDIRECT_OFFSET + 1)
    refuse_form();
  return 0;
}

template <auto Encode, auto... Args>
int via() {
  Encode(Args...);
  return 0;
}

}  // namespace

const Handler mnemonic_handlers[] = {
    via<encode_page_target, 0x11>,                // acall
    via<encode_accumulator_source, 0x20, false>,  // add
    via<encode_accumulator_source, 0x30, false>,  // addc
    via<encode_page_target, 0x01>,                // ajmp
    handle_anl,                                   // anl: adds the carry forms
    handle_cjne,                                  // cjne
    handle_clr,                                   // clr: adds the accumulator form
    handle_cpl,                                   // cpl: adds the accumulator form
    via<encode_accumulator_only, 0xD4>,           // da
    via<encode_inc_dec, 0x10, false>,             // dec
    via<encode_ab_only, 0x84>,                    // div
    handle_djnz,                                  // djnz
    via<encode_inc_dec, 0x00, true>,              // inc
    via<encode_bit_relative, 0x20>,               // jb
    via<encode_bit_relative, 0x10>,               // jbc
    via<encode_relative_target, 0x40>,            // jc
    handle_jmp,                                   // jmp
    via<encode_bit_relative, 0x30>,               // jnb
    via<encode_relative_target, 0x50>,            // jnc
    via<encode_relative_target, 0x70>,            // jnz
    via<encode_relative_target, 0x60>,            // jz
    via<encode_long_target, 0x12>,                // lcall
    via<encode_long_target, 0x02>,                // ljmp
    handle_mov,                                   // mov
    handle_movc,                                  // movc
    handle_movx,                                  // movx
    via<encode_ab_only, 0xA4>,                    // mul
    via<encode_no_operand, 0x00>,                 // nop
    handle_orl,                                   // orl: adds the carry forms
    via<encode_direct_byte, 0xD0>,                // pop
    via<encode_direct_byte, 0xC0>,                // push
    via<encode_no_operand, 0x22>,                 // ret
    via<encode_no_operand, 0x32>,                 // reti
    via<encode_accumulator_only, 0x23>,           // rl
    via<encode_accumulator_only, 0x33>,           // rlc
    via<encode_accumulator_only, 0x03>,           // rr
    via<encode_accumulator_only, 0x13>,           // rrc
    via<encode_bit_or_carry, 0xD2>,               // setb
    via<encode_relative_target, 0x80>,            // sjmp
    via<encode_accumulator_source, 0x90, false>,  // subb
    via<encode_accumulator_only, 0xC4>,           // swap
    handle_xch,                                   // xch: refuses A,#data
    handle_xchd,                                  // xchd: keeps only A,@Ri
    via<encode_accumulator_source, 0x60, true>,   // xrl
};
static_assert(std::size(mnemonic_handlers) == MNEMONIC_COUNT);
