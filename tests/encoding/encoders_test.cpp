// The operand-form encoders through the mnemonics they serve: reach limits,
// findings with their leftover bytes and lengths, forward references.
#include "encoding/encoders.h"

#include <gtest/gtest.h>

#include "encoding/statement_harness.h"

namespace {

class Encoders : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    define_label("result", 0x0045);
  }
};

TEST_F(Encoders, RelativeReachCountsFromTheFollowingInstructionWithoutWrap) {
  // clang-format off
  const StatementCase cases[] = {
      {"sjmp 1081h", {0x80, 0x7F}, 0, NO_LINE, 2, RESOLVED, 0x1000},  // +127
      {"sjmp 1082h", {0x80, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED, 0x1000},
      {"sjmp 0F82h", {0x80, 0x80}, 0, NO_LINE, 2, RESOLVED, 0x1000},  // -128
      {"sjmp 0F81h", {0x80, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED, 0x1000},
      {"jnz 1002h", {0x70, 0x00}, 0, NO_LINE, 2, RESOLVED, 0x1000},
      {"jc 1000h", {0x40, 0xFE}, 0, NO_LINE, 2, RESOLVED, 0x1000},  // to itself
      // No wrap-around: across 0000h/FFFFh the distance is the long way.
      {"sjmp 0010h", {0x80, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED, 0xFFF0},
      {"jz 0FFF0h", {0x60, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED, 0x0004},
      // The counter itself wraps: the instruction after FFFEh is at 0000h.
      {"sjmp 0005h", {0x80, 0x05}, 0, NO_LINE, 2, RESOLVED, 0xFFFE},
      // Three-byte branches reach from their third byte on; out of reach the
      // bit byte is not written either.
      {"jb acc.7,1082h", {0x20, 0xE7, 0x7F}, 0, NO_LINE, 3, RESOLVED, 0x1000},
      {"jb acc.7,1083h", {0x20, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 3, RESOLVED, 0x1000},
      {"jnb 20h,0F83h", {0x30, 0x20, 0x80}, 0, NO_LINE, 3, RESOLVED, 0x1000},
      {"jbc 20h,0F82h", {0x10, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 3, RESOLVED, 0x1000},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

TEST_F(Encoders, PageTargetsLieInThePageOfTheFollowingInstruction) {
  // clang-format off
  const StatementCase cases[] = {
      // Last byte at 07FFh: only 0800h-0FFFh is reachable.
      {"ajmp 0800h", {0x01, 0x00}, 0, NO_LINE, 2, RESOLVED, 0x07FE},
      {"acall 0FFFh", {0xF1, 0xFF}, 0, NO_LINE, 2, RESOLVED, 0x07FE},
      {"ajmp 07F0h", {0x01, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED, 0x07FE},
      {"acall 1000h", {0x11, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, 2, RESOLVED, 0x07FE},
      // Target bits 10-8 into opcode bits 7-5, above page 0 as well.
      {"ajmp 0E5Ah", {0xC1, 0x5A}, 0, NO_LINE, 2, RESOLVED, 0x0900},
      {"acall 0F801h", {0x11, 0x01}, 0, NO_LINE, 2, RESOLVED, 0xFFFA},
      {"ajmp", {0x01, 0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 2, RESOLVED},
      {"acall 1,2", {0x11, 0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 2, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

TEST_F(Encoders, FixedFormsKeepTheirBytesOnFindings) {
  // clang-format off
  const StatementCase cases[] = {
      {"ljmp 1234h", {0x02, 0x12, 0x34}, 0, NO_LINE, 3, RESOLVED},
      {"lcall result+1", {0x12, 0x00, 0x46}, 0, NO_LINE, 3, RESOLVED},
      {"ljmp", {0x02, 0x00, 0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 3, RESOLVED},
      {"lcall a,b", {0x12, 0x00, 0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 3, RESOLVED},
      {"jbc 20h", {0x10, 0x00, 0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 3, RESOLVED},
      {"jb 20h,1,2", {0x20, 0x00, 0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 3, RESOLVED},
      {"sjmp", {0x80, 0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 2, RESOLVED},
      {"nop a", {0x00}, UNEXPECTED_OPERAND, UNEXPECTED_LINE, 1, RESOLVED},
      {"reti", {0x32}, 0, NO_LINE, 1, RESOLVED},
      {"swap a,b", {0xC4}, UNEXPECTED_OPERAND, UNEXPECTED_LINE, 1, RESOLVED},
      {"rr acc", {0x03}, ILLEGAL_OPERAND, ILLEGAL_LINE, 1, RESOLVED},  // acc is a direct address
      {"da", {0xD4}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
      {"div a", {0x84}, ILLEGAL_OPERAND, ILLEGAL_LINE, 1, RESOLVED},
      {"mul ab,a", {0xA4}, UNEXPECTED_OPERAND, UNEXPECTED_LINE, 1, RESOLVED},
      {"push acc", {0xC0, 0xE0}, 0, NO_LINE, 2, RESOLVED},
      {"push acc,b", {0xC0, 0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 2, RESOLVED},
      {"pop", {0xD0, 0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 2, RESOLVED},
      {"pop later", {0xD0, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

TEST_F(Encoders, AccumulatorSourceForms) {
  // clang-format off
  const StatementCase cases[] = {
      {"add a,r7", {0x2F}, 0, NO_LINE, 1, RESOLVED},
      {"add a,R7", {0x2F}, 0, NO_LINE, 1, RESOLVED},
      {"add a,r111b", {0x2F}, 0, NO_LINE, 1, RESOLVED},
      {"addc A,r07", {0x3F}, 0, NO_LINE, 1, RESOLVED},
      {"subb a,r7d", {0x9F}, 0, NO_LINE, 1, RESOLVED},
      {"add a,@R1", {0x27}, 0, NO_LINE, 1, RESOLVED},
      {"add a,result", {0x25, 0x45}, 0, NO_LINE, 2, RESOLVED},
      {"add a,#result", {0x24, 0x45}, 0, NO_LINE, 2, RESOLVED},
      // A register text that is no numeric literal is a direct address.
      {"add a,rx", {0x00, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      // Findings and unresolved forms with the bytes they hold.
      {"add a,@r2", {0x00}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"add a,@ r0", {0x00}, ILLEGAL_OPERAND, NO_LINE, 1, RESOLVED},
      {"add a,r8", {0x00}, 0, NO_LINE, 1, UNRESOLVED},
      {"add a,#100h", {0x24, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"add a,#", {0x24, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"add a", {0x00}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
      {"add a,b,c", {0x00}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"add b,#1", {}, 0, NO_LINE, 2, UNRESOLVED},
      {"xrl acc,#1", {0x63, 0xE0, 0x01}, 0, NO_LINE, 3, RESOLVED},
      {"orl result,a", {0x42, 0x45}, 0, NO_LINE, 2, RESOLVED},
      // With a direct destination the form follows from the texts in pass 1.
      {"anl a,later", {}, 0, NO_LINE, 2, UNRESOLVED},
      {"anl later,#1", {0x53, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"anl 30h,#later", {0x53, 0x00, 0x00}, 0, NO_LINE, 3, UNRESOLVED},
      {"anl later,a", {0x52, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"xrl later,b", {}, 0, NO_LINE, 2, UNRESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

TEST_F(Encoders, IncDecAndBitOrCarry) {
  // clang-format off
  const StatementCase cases[] = {
      {"inc dptr", {0xA3}, 0, NO_LINE, 1, RESOLVED},
      {"inc DPTR", {0xA3}, 0, NO_LINE, 1, RESOLVED},
      {"dec dptr", {0x00, 0x00}, 0, NO_LINE, 2, UNRESOLVED},  // a direct address here
      {"inc result", {0x05, 0x45}, 0, NO_LINE, 2, RESOLVED},
      {"dec r8", {0x00}, 0, NO_LINE, 1, UNRESOLVED},
      {"inc @r2", {0x00, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"inc", {}, OPERAND_EXPECTED, EXPECTED_LINE, 1, RESOLVED},
      {"dec a,b", {}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 1, RESOLVED},
      {"setb c", {0xD3}, 0, NO_LINE, 1, RESOLVED},
      {"setb C", {0xD3}, 0, NO_LINE, 1, RESOLVED},
      {"setb acc.7", {0xD2, 0xE7}, 0, NO_LINE, 2, RESOLVED},
      {"cpl cy", {0xB2, 0xD7}, 0, NO_LINE, 2, RESOLVED},  // cy is a bit name, not C
      {"setb later", {0xD2, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"setb", {}, OPERAND_EXPECTED, EXPECTED_LINE, 0, RESOLVED},
      {"setb c,c", {}, TOO_MANY_OPERANDS, TOO_MANY_LINE, 0, RESOLVED},
  };
  // clang-format on
  for (const StatementCase& c : cases) check(c);
}

TEST_F(Encoders, ForwardReferencesHoldTheirSpaceAndResolveInPassTwo) {
  // clang-format off
  const TwoPassCase cases[] = {
      {"lcall later", "later:", 0x2345, {0x12, 0x00, 0x00}, 3, {0x12, 0x23, 0x45}, 0, NO_LINE},
      {"sjmp later", "later:", 0x0110, {0x80, 0x00}, 2, {0x80, 0x0E}, 0, NO_LINE},
      {"sjmp later", "later:", 0x0200, {0x80, 0x00}, 2, {0x80, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE},
      {"acall later", "later:", 0x0777, {0x11, 0x00}, 2, {0xF1, 0x77}, 0, NO_LINE},
      {"anl a,later", "later:", 0x0030, {}, 2, {0x55, 0x30}, 0, NO_LINE},
      {"add a,later", "later:", 0x0030, {0x00, 0x00}, 2, {0x25, 0x30}, 0, NO_LINE},
      {"dec later", "later:", 0x0030, {0x00, 0x00}, 2, {0x15, 0x30}, 0, NO_LINE},
      {"clr later", "later:", 0x0021, {0xC2, 0x00}, 2, {0xC2, 0x21}, 0, NO_LINE},
      {"jb later,0100h", "later:", 0x0021, {0x20, 0x00, 0x00}, 3, {0x20, 0x21, 0xFD}, 0, NO_LINE},
      // A target out of reach is found, printed and counted only in pass 2;
      // the bit byte stays unwritten. Reach counts from 0103h: +128, -129.
      {"jb acc.7,later", "later:", 0x0183, {0x20, 0x00, 0x00}, 3, {0x20, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS,
       TOO_FAR_LINE},
      {"jnb 20h,later", "later:", 0x0082, {0x30, 0x00, 0x00}, 3, {0x30, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS,
       TOO_FAR_LINE},
      {"jbc 20h,later", "later:", 0x1000, {0x10, 0x00, 0x00}, 3, {0x10, 0x00, 0x00}, BRANCH_OUT_OF_BOUNDS,
       TOO_FAR_LINE},
      // At 07FEh the following instruction lies in page 0800h-0FFFh: neither
      // the statement's own page nor the page after is reached.
      {"ajmp later", "later:", 0x0700, {0x01, 0x00}, 2, {0x01, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, RESOLVED,
       0x07FE},
      {"acall later", "later:", 0x1000, {0x11, 0x00}, 2, {0x11, 0x00}, BRANCH_OUT_OF_BOUNDS, TOO_FAR_LINE, RESOLVED,
       0x07FE},
      {"ajmp later", "later:", 0x0A34, {0x01, 0x00}, 2, {0x41, 0x34}, 0, NO_LINE, RESOLVED, 0x07FE},
      {"push later", "later equ acc", 0, {0xC0, 0x00}, 2, {0xC0, 0xE0}, 0, NO_LINE},
      // A value that never fits stays unresolved: pass 2 reports it.
      {"add a,later", "later:", 0x0130, {0x00, 0x00}, 2, {0x00, 0x00}, 0, NO_LINE, UNRESOLVED},
  };
  // clang-format on
  for (const TwoPassCase& c : cases) check_two_passes(c);
}

TEST_F(Encoders, NamesFollowTheCaseOption) {
  case_sensitive = 1;
  define_label("Count", 0x0030);
  define_label("Flag", 0x0021);
  // clang-format off
  const StatementCase sensitive[] = {
      {"inc Count", {0x05, 0x30}, 0, NO_LINE, 2, RESOLVED}, {"inc count", {0x00, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"setb Flag", {0xD2, 0x21}, 0, NO_LINE, 2, RESOLVED}, {"setb FLAG", {0xD2, 0x00}, 0, NO_LINE, 2, UNRESOLVED},
      {"setb C", {0xD3}, 0, NO_LINE, 1, RESOLVED},  // operand words ignore the option
  };
  // clang-format on
  for (const StatementCase& c : sensitive) check(c);

  case_sensitive = 0;
  labels.clear();
  define_label("Count", 0x0030);
  check({"inc COUNT", {0x05, 0x30}, 0, NO_LINE, 2, RESOLVED});
}

}  // namespace
