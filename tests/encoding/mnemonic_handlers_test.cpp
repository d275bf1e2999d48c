// The twelve mnemonics with forms of their own: the order of their tests,
// what each refusal leaves behind, and register numbers given by names.
#include "encoding/mnemonic_handlers.h"

#include <gtest/gtest.h>

#include "encoding/statement_harness.h"

namespace {

class MnemonicHandlers : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    define_equate("x", "5");
    define_equate("nine", "9");
  }
};

TEST_F(MnemonicHandlers, MovTakesTheFirstMatchingForm) {
  // clang-format off
  const StatementCase cases[] = {
      {"mov dptr,#1234h", {0x90, 0x12, 0x34}, 0, NO_LINE, 3, RESOLVED},
      {"mov dptr,1234h", {0x90, 0x00, 0x00}, ILLEGAL_OPERAND, ILLEGAL_LINE, 3, RESOLVED},
      {"mov 30h,31h", {0x85, 0x31, 0x30}, 0, NO_LINE, 3, RESOLVED},  // source byte first
      {"mov 30h,#5", {0x75, 0x30, 0x05}, 0, NO_LINE, 3, RESOLVED},
      // The data is evaluated first: while it fails, the destination is not written.
      {"mov 30h,#later", {0x75, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"mov c,acc.7", {0xA2, 0xE7}, 0, NO_LINE, 2, RESOLVED},
      {"mov p1.0,c", {0x92, 0x90}, 0, NO_LINE, 2, RESOLVED},
      {"mov r7,a", {0xFF}, 0, NO_LINE, 1, RESOLVED},
      {"mov a,R7", {0xEF}, 0, NO_LINE, 1, RESOLVED},
      {"mov @r1,a", {0xF7}, 0, NO_LINE, 1, RESOLVED},
      {"mov a,@R0", {0xE6}, 0, NO_LINE, 1, RESOLVED},
      {"mov @R0,#0FFh", {0x76, 0xFF}, 0, NO_LINE, 2, RESOLVED},
      {"mov 40h,@r1", {0x87, 0x40}, 0, NO_LINE, 2, RESOLVED},
      // C is tested only after A, "#", @Ri and Rn sources: c is a direct address here.
      {"mov c,a", {0xF5, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"mov c,#1", {0x75, 0x00, 0x01}, 0, NO_LINE, 3, UNRESOLVED},
      // A takes no other "@" text and no register number of 8 or more.
      {"mov a,@r2", {}, ILLEGAL_OPERAND, NO_LINE, 0, RESOLVED},
      {"mov a,@dptr", {}, ILLEGAL_OPERAND, NO_LINE, 0, RESOLVED},
      {"mov a,r8", {}, ILLEGAL_OPERAND, NO_LINE, 0, RESOLVED},
      {"mov r8,a", {0xF5, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"mov a", {}, OPERAND_EXPECTED, EXPECTED_LINE, 0, RESOLVED},
      {"mov a,b,c", {}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 0, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);

  // With an @Ri or Rn source, c is a direct address too: bytes only once a
  // symbol c gives its value.
  // clang-format off
  const TwoPassCase direct_c[] = {
      {"mov c,@r0", "c equ 30h", 0, {0x86, 0x00}, 2, {0x86, 0x30}, 0, NO_LINE},
      {"mov c,r1", "c equ 30h", 0, {0x89, 0x00}, 2, {0x89, 0x30}, 0, NO_LINE},
  };
  // clang-format on
  for (const TwoPassCase& c : direct_c) check_two_passes(c);
}

TEST_F(MnemonicHandlers, MovRegisterNumbersMayBeNames) {
  // clang-format off
  const StatementCase cases[] = {
      {"mov rx,#0", {0x7D, 0x00}, 0, NO_LINE, 2, RESOLVED},
      {"mov Rx,a", {0xFD}, 0, NO_LINE, 1, RESOLVED},
      {"mov r(x+2),30h", {0xAF, 0x30}, 0, NO_LINE, 2, RESOLVED},
      {"mov 30h,rx", {0x8D, 0x30}, 0, NO_LINE, 2, RESOLVED},
      // A source of A takes numeric literals only: rx is a direct address there.
      {"mov a,rx", {0xE5, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      // Without a register value the direct form; its data is written first.
      {"mov ry,#7", {0x75, 0x00, 0x07}, 0, NO_LINE, 3, UNRESOLVED},
      {"mov rnine,a", {0xF5, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      // direct,direct writes its destination first, as the second byte.
      {"mov 30h,later", {0x85, 0x00, 0x30}, 0, NO_LINE, 3, UNRESOLVED},
      {"mov later,31h", {0x85, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

// Pass 1 takes the direct form for a register name not yet defined; pass 2
// takes the register form but keeps the space the statements after it were
// placed by, filled with nops.
TEST_F(MnemonicHandlers, MovRegisterNameDefinedLaterKeepsItsSpace) {
  // clang-format off
  const TwoPassCase cases[] = {
      {"mov ry,#7", "y equ 2", 0, {0x75, 0x00, 0x07}, 3, {0x7A, 0x07, 0x00}, 0, NO_LINE},
      {"mov ry,a", "y equ 2", 0, {0xF5, 0x00}, 2, {0xFA, 0x00}, 0, NO_LINE},
      {"mov ry,31h", "y equ 2", 0, {0x85, 0x00, 0x00}, 3, {0xAA, 0x31, 0x00}, 0, NO_LINE},
      {"mov 30h,ry", "y equ 2", 0, {0x85, 0x00, 0x30}, 3, {0x8A, 0x30, 0x00}, 0, NO_LINE},
      // The same length in both passes; @r1 is no direct address.
      {"mov ry,@r1", "y equ 2", 0, {0x87, 0x00}, 2, {0xAA, 0x00}, 0, NO_LINE, UNRESOLVED},
  };
  // clang-format on
  for (const TwoPassCase& c : cases) check_two_passes(c);
}

TEST_F(MnemonicHandlers, CompareAndCountBranches) {
  // clang-format off
  const StatementCase cases[] = {
      {"cjne a,#10,0113h", {0xB4, 0x0A, 0x10}, 0, NO_LINE, 3, RESOLVED},
      {"cjne A,b,00F3h", {0xB5, 0xF0, 0xF0}, 0, NO_LINE, 3, RESOLVED},
      {"cjne r7,#0,0103h", {0xBF, 0x00, 0x00}, 0, NO_LINE, 3, RESOLVED},
      {"cjne @R1,#0,0113h", {0xB7, 0x00, 0x10}, 0, NO_LINE, 3, RESOLVED},
      {"cjne r7,30h,0113h", {0xBF, 0x00, 0x00}, ILLEGAL_OPERAND, NO_LINE, 3, RESOLVED},
      {"cjne @r0,30h,0113h", {0xB6, 0x00, 0x00}, ILLEGAL_OPERAND, NO_LINE, 3, RESOLVED},
      {"cjne r8,#1,0113h", {}, ILLEGAL_OPERAND, NO_LINE, 0, RESOLVED},
      {"cjne b,#1,0113h", {}, ILLEGAL_OPERAND, NO_LINE, 0, RESOLVED},
      // Rn wants a numeric literal: a name for the number leaves no form.
      {"cjne rx,#1,0113h", {}, ILLEGAL_OPERAND, NO_LINE, 0, RESOLVED},
      {"cjne a,b", {}, OPERAND_EXPECTED, NO_LINE, 0, RESOLVED},
      // Both bytes only once the branch reaches.
      {"cjne a,#1,0200h", {0xB4, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 3, RESOLVED},
      {"cjne a,#later,0113h", {0xB4, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"cjne a,#1,later", {0xB4, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"djnz r2,00F2h", {0xDA, 0xF0}, 0, NO_LINE, 2, RESOLVED},
      {"djnz 30h,00F3h", {0xD5, 0x30, 0xF0}, 0, NO_LINE, 3, RESOLVED},
      {"djnz r2", {}, OPERAND_EXPECTED, NO_LINE, 0, RESOLVED},
      {"djnz r2,1,2", {}, TOO_MANY_OPERANDS, NO_LINE, 0, RESOLVED},
      {"djnz r2,0200h", {0xDA, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED},
      // The direct byte is written at once, before the target is looked at.
      {"djnz 30h,0200h", {0xD5, 0x30, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 3, RESOLVED},
      {"djnz 30h,later", {0xD5, 0x30, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"djnz r8,00F3h", {0xD5, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"djnz rx,00F3h", {0xD5, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);

  // A forward target out of reach is found, printed and counted in pass 2.
  // clang-format off
  const TwoPassCase too_far[] = {
      {"cjne a,#1,later", "later:", 0x0200, {0xB4, 0x00, 0x00}, 3, {0xB4, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS,
       TOO_FAR_LINE},
      {"djnz r2,later", "later:", 0x0200, {0xDA, 0x00}, 2, {0xDA, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE},
      {"djnz 30h,later", "later:", 0x0200, {0xD5, 0x30, 0x00}, 3, {0xD5, 0x30, 0x00}, BRANCH_OUT_OF_BOUNDS,
       TOO_FAR_LINE},
  };
  // clang-format on
  for (const TwoPassCase& c : too_far) check_two_passes(c);
}

TEST_F(MnemonicHandlers, JmpMovcMovxKeepOneCodeByte) {
  // clang-format off
  const StatementCase cases[] = {
      {"jmp @A+DPTR", {0x73}, 0, NO_LINE, 1, RESOLVED},
      {"jmp start", {0x73}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"jmp @a + dptr", {0x73}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"jmp", {0x73}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
      {"jmp @a+dptr,a", {0x73}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"movc a,@a+pc", {0x83}, 0, NO_LINE, 1, RESOLVED},
      {"movc a,@A+Dptr", {0x93}, 0, NO_LINE, 1, RESOLVED},
      {"movc b,@a+pc", {0x00}, ILLEGAL_OPERAND, ILLEGAL_LINE, 1, RESOLVED},
      {"movc a,@dptr", {0x00}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"movc a", {0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
      {"movc a,@a+pc,b", {0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"movx @dptr,a", {0xF0}, 0, NO_LINE, 1, RESOLVED},
      {"movx a,@r1", {0xE3}, 0, NO_LINE, 1, RESOLVED},
      {"movx @R0,A", {0xF2}, 0, NO_LINE, 1, RESOLVED},
      {"movx a,b", {0x73}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"movx a,a", {0x73}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"movx @dptr", {0x73}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

TEST_F(MnemonicHandlers, ExchangesRefuseFormsButKeepTheirSpace) {
  // clang-format off
  const StatementCase cases[] = {
      {"xch a,r3", {0xCB}, 0, NO_LINE, 1, RESOLVED},
      {"xch a,30h", {0xC5, 0x30}, 0, NO_LINE, 2, RESOLVED},
      {"xch a,#5", {0x00}, ILLEGAL_OPERAND, NO_LINE, 2, RESOLVED},
      {"xchd a,@r1", {0xD7}, 0, NO_LINE, 1, RESOLVED},
      {"xchd a,r1", {0x00}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"xchd a,30h", {0x00}, ILLEGAL_OPERAND, NO_LINE, 2, RESOLVED},
      {"xchd a,#5", {0x00}, ILLEGAL_OPERAND, NO_LINE, 2, RESOLVED},
      // Incomplete statements are not judged until their form is complete.
      {"xchd a,later", {0x00, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"xch a,@r2", {0x00}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);

  // A form completed only in pass 2 is refused, and counted, in pass 2.
  check_two_passes({"xchd a,later", "later:", 0x0030, {0x00, 0x00}, 2, {0x00}, ILLEGAL_OPERAND, NO_LINE});
  check_two_passes({"xch a,#later", "later equ 5", 0, {0xC4, 0x00}, 2, {0x00}, ILLEGAL_OPERAND, NO_LINE});
  // A register number of 8 or more never completes: not refused in either
  // pass, left for pass 2 to report as unresolved.
  check_two_passes({"xch a,r8", "later:", 0, {0x00}, 1, {0x00}, 0, NO_LINE, UNRESOLVED});
}

TEST_F(MnemonicHandlers, AccumulatorAndCarryFormsOfBitMnemonics) {
  // clang-format off
  const StatementCase cases[] = {
      {"clr a,b", {0xE4}, 0, NO_LINE, 1, RESOLVED},  // operands after A are ignored
      {"cpl A", {0xF4}, 0, NO_LINE, 1, RESOLVED},
      {"clr c", {0xC3}, 0, NO_LINE, 1, RESOLVED},
      {"clr acc", {0xC2, 0xE0}, 0, NO_LINE, 2, RESOLVED},
      {"cpl p1.1", {0xB2, 0x91}, 0, NO_LINE, 2, RESOLVED},
      {"clr", {}, OPERAND_EXPECTED, EXPECTED_LINE, 0, RESOLVED},
      {"anl c,/acc.7", {0xB0, 0xE7}, 0, NO_LINE, 2, RESOLVED},
      {"orl c,p1.0", {0x72, 0x90}, 0, NO_LINE, 2, RESOLVED},
      {"orl C,/20h", {0xA0, 0x20}, 0, NO_LINE, 2, RESOLVED},
      {"anl c,later", {0x00, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      // Without exactly two operands C is no carry form.
      {"anl c", {0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
      {"orl c,1,2", {0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"anl a,#0Fh", {0x54, 0x0F}, 0, NO_LINE, 2, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);

  // A forward bit name: the carry opcode is written only with the bit address.
  // clang-format off
  const TwoPassCase forward_bits[] = {
      {"anl c,/later", "later:", 0x0021, {0x00, 0x00}, 2, {0xB0, 0x21}, 0, NO_LINE},
      {"orl c,later", "later:", 0x0022, {0x00, 0x00}, 2, {0x72, 0x22}, 0, NO_LINE},
  };
  // clang-format on
  for (const TwoPassCase& c : forward_bits) check_two_passes(c);
}

TEST_F(MnemonicHandlers, AFourthOperandIsTooManyEverywhere) {
  // The operand splitter counts one error of its own before the handler runs.
  // clang-format off
  const StatementCase cases[] = {
      {"mov a,b,c,d", {}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 0, RESOLVED},
      {"cjne a,#1,0113h,d", {}, TOO_MANY_OPERANDS, NO_LINE, 0, RESOLVED},
      {"djnz r0,0113h,c,d", {}, TOO_MANY_OPERANDS, NO_LINE, 0, RESOLVED},
      {"clr a,b,c,d", {}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 0, RESOLVED},
      {"anl c,b,c,d", {0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"xch a,b,c,d", {0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"jmp a,b,c,d", {0x73}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"movx a,b,c,d", {0x73}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"push a,b,c,d", {0xC0, 0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 2, RESOLVED},
      {"inc a,b,c,d", {}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"jb a,b,c,d", {0x20, 0x00, 0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 3, RESOLVED},
      {"nop a,b,c,d", {0x00}, UNEXPECTED_OPERAND, UNEXPECTED_LINE, 1, RESOLVED},
      {"swap a,b,c,d", {0xC4}, UNEXPECTED_OPERAND, UNEXPECTED_LINE, 1, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c, 1);
}

}  // namespace
