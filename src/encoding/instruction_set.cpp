/*
 * Turns the table of operand forms into a reverse map from opcode byte to row while compiling, so
 * that finding the form behind an opcode at run time is one array access. The operand text of a
 * row decides how many opcodes it covers and how far apart they lie; build_opcode_map spreads the
 * rows over 256 slots by that rule. The static assertions then read the finished map, so a wrong
 * opcode or a mistyped operand word that leaves a gap or an overlap stops the build. The public
 * functions only read these constants and need no set-up call.
 */
#include "encoding/instruction_set.h"

#include <array>
#include <iterator>

// Rows in opcode order of their first opcode, as the instruction-set map runs.
// clang-format off
constexpr InstructionForm instruction_forms[INSTRUCTION_FORM_COUNT] = {
    // opcode  mnemonic  operands  bytes cycles
    {0x00, "nop", "", 1, 1},
    {0x01, "ajmp", "addr11", 2, 2},
    {0x02, "ljmp", "addr16", 3, 2},
    {0x03, "rr", "A", 1, 1},
    {0x04, "inc", "A", 1, 1},
    {0x05, "inc", "direct", 2, 1},
    {0x06, "inc", "@Ri", 1, 1},
    {0x08, "inc", "Rn", 1, 1},
    {0x10, "jbc", "bit,rel", 3, 2},
    {0x11, "acall", "addr11", 2, 2},
    {0x12, "lcall", "addr16", 3, 2},
    {0x13, "rrc", "A", 1, 1},
    {0x14, "dec", "A", 1, 1},
    {0x15, "dec", "direct", 2, 1},
    {0x16, "dec", "@Ri", 1, 1},
    {0x18, "dec", "Rn", 1, 1},
    {0x20, "jb", "bit,rel", 3, 2},
    {0x22, "ret", "", 1, 2},
    {0x23, "rl", "A", 1, 1},
    {0x24, "add", "A,#data", 2, 1},
    {0x25, "add", "A,direct", 2, 1},
    {0x26, "add", "A,@Ri", 1, 1},
    {0x28, "add", "A,Rn", 1, 1},
    {0x30, "jnb", "bit,rel", 3, 2},
    {0x32, "reti", "", 1, 2},
    {0x33, "rlc", "A", 1, 1},
    {0x34, "addc", "A,#data", 2, 1},
    {0x35, "addc", "A,direct", 2, 1},
    {0x36, "addc", "A,@Ri", 1, 1},
    {0x38, "addc", "A,Rn", 1, 1},
    {0x40, "jc", "rel", 2, 2},
    {0x42, "orl", "direct,A", 2, 1},
    {0x43, "orl", "direct,#data", 3, 2},
    {0x44, "orl", "A,#data", 2, 1},
    {0x45, "orl", "A,direct", 2, 1},
    {0x46, "orl", "A,@Ri", 1, 1},
    {0x48, "orl", "A,Rn", 1, 1},
    {0x50, "jnc", "rel", 2, 2},
    {0x52, "anl", "direct,A", 2, 1},
    {0x53, "anl", "direct,#data", 3, 2},
    {0x54, "anl", "A,#data", 2, 1},
    {0x55, "anl", "A,direct", 2, 1},
    {0x56, "anl", "A,@Ri", 1, 1},
    {0x58, "anl", "A,Rn", 1, 1},
    {0x60, "jz", "rel", 2, 2},
    {0x62, "xrl", "direct,A", 2, 1},
    {0x63, "xrl", "direct,#data", 3, 2},
    {0x64, "xrl", "A,#data", 2, 1},
    {0x65, "xrl", "A,direct", 2, 1},
    {0x66, "xrl", "A,@Ri", 1, 1},
    {0x68, "xrl", "A,Rn", 1, 1},
    {0x70, "jnz", "rel", 2, 2},
    {0x72, "orl", "C,bit", 2, 2},
    {0x73, "jmp", "@A+DPTR", 1, 2},
    {0x74, "mov", "A,#data", 2, 1},
    {0x75, "mov", "direct,#data", 3, 2},
    {0x76, "mov", "@Ri,#data", 2, 1},
    {0x78, "mov", "Rn,#data", 2, 1},
    {0x80, "sjmp", "rel", 2, 2},
    {0x82, "anl", "C,bit", 2, 2},
    {0x83, "movc", "A,@A+PC", 1, 2},
    {0x84, "div", "AB", 1, 4},
    {0x85, "mov", "direct,direct", 3, 2},
    {0x86, "mov", "direct,@Ri", 2, 2},
    {0x88, "mov", "direct,Rn", 2, 2},
    {0x90, "mov", "DPTR,#data16", 3, 2},
    {0x92, "mov", "bit,C", 2, 2},
    {0x93, "movc", "A,@A+DPTR", 1, 2},
    {0x94, "subb", "A,#data", 2, 1},
    {0x95, "subb", "A,direct", 2, 1},
    {0x96, "subb", "A,@Ri", 1, 1},
    {0x98, "subb", "A,Rn", 1, 1},
    {0xA0, "orl", "C,/bit", 2, 2},
    {0xA2, "mov", "C,bit", 2, 1},
    {0xA3, "inc", "DPTR", 1, 2},
    {0xA4, "mul", "AB", 1, 4},
    {0xA6, "mov", "@Ri,direct", 2, 2},
    {0xA8, "mov", "Rn,direct", 2, 2},
    {0xB0, "anl", "C,/bit", 2, 2},
    {0xB2, "cpl", "bit", 2, 1},
    {0xB3, "cpl", "C", 1, 1},
    {0xB4, "cjne", "A,#data,rel", 3, 2},
    {0xB5, "cjne", "A,direct,rel", 3, 2},
    {0xB6, "cjne", "@Ri,#data,rel", 3, 2},
    {0xB8, "cjne", "Rn,#data,rel", 3, 2},
    {0xC0, "push", "direct", 2, 2},
    {0xC2, "clr", "bit", 2, 1},
    {0xC3, "clr", "C", 1, 1},
    {0xC4, "swap", "A", 1, 1},
    {0xC5, "xch", "A,direct", 2, 1},
    {0xC6, "xch", "A,@Ri", 1, 1},
    {0xC8, "xch", "A,Rn", 1, 1},
    {0xD0, "pop", "direct", 2, 2},
    {0xD2, "setb", "bit", 2, 1},
    {0xD3, "setb", "C", 1, 1},
    {0xD4, "da", "A", 1, 1},
    {0xD5, "djnz", "direct,rel", 3, 2},
    {0xD6, "xchd", "A,@Ri", 1, 1},
    {0xD8, "djnz", "Rn,rel", 2, 2},
    {0xE0, "movx", "A,@DPTR", 1, 2},
    {0xE2, "movx", "A,@Ri", 1, 2},
    {0xE4, "clr", "A", 1, 1},
    {0xE5, "mov", "A,direct", 2, 1},
    {0xE6, "mov", "A,@Ri", 1, 1},
    {0xE8, "mov", "A,Rn", 1, 1},
    {0xF0, "movx", "@DPTR,A", 1, 2},
    {0xF2, "movx", "@Ri,A", 1, 2},
    {0xF4, "cpl", "A", 1, 1},
    {0xF5, "mov", "direct,A", 2, 1},
    {0xF6, "mov", "@Ri,A", 1, 1},
    {0xF8, "mov", "Rn,A", 1, 1},
};
// clang-format on

namespace {

// Plain substring search, usable in constant expressions; it knows no word boundaries, so a new
// operand spelling that contains "Rn", "@Ri" or "addr11" would be counted as that form. The inner
// loop cannot run past the end of the text, because its terminating zero never equals a remaining
// character of the word.
constexpr bool has_word(const char* text, const char* word) {
  for (; *text; ++text) {
    const char* a = text;
    const char* b = word;
    while (*b && *a == *b) ++a, ++b;
    if (!*b) return true;
  }
  return false;
}

constexpr int REGISTER_OPCODES = 8;  // Rn: R0-R7
constexpr int INDIRECT_OPCODES = 2;  // @Ri: @R0, @R1
constexpr int PAGE_OPCODES = 8;      // addr11: address bits 10-8 in opcode bits 7-5
// One more in opcode bits 7-5 adds 20h to the opcode.
constexpr int PAGE_STEP = 0x20;

// The order of the tests does not matter as long as no row names two of these operands, which
// holds for the table above.
constexpr int count_of(const InstructionForm& form) {
  if (has_word(form.operands, "Rn")) return REGISTER_OPCODES;
  if (has_word(form.operands, "@Ri")) return INDIRECT_OPCODES;
  if (has_word(form.operands, "addr11")) return PAGE_OPCODES;
  return 1;
}

constexpr int step_of(const InstructionForm& form) { return has_word(form.operands, "addr11") ? PAGE_STEP : 1; }

// Per opcode: the form's row + 1 (0 for none) and the index within the form.
struct OpcodeSlot {
  // Storing row + 1 lets a zeroed slot mean "free"; the highest value, 111, fits the byte.
  std::uint8_t row_plus_one;
  std::uint8_t index;
};

// The slots of all 256 opcodes; a second form on one opcode makes the table
// invalid, which the checks below catch.
struct OpcodeMap {
  std::array<OpcodeSlot, 256> slots{};
  int overlaps = 0;
};

// Example: ajmp starts at 01h with eight opcodes 20h apart, so it fills 01h, 21h and so on up to
// E1h, with indexes 0 to 7.
constexpr OpcodeMap build_opcode_map() {
  OpcodeMap map;
  for (std::size_t row = 0; row < INSTRUCTION_FORM_COUNT; ++row) {
    const InstructionForm& form = instruction_forms[row];
    for (int i = 0; i < count_of(form); ++i) {
      int opcode = form.opcode + i * step_of(form);
      // The range test must come first: it keeps an opcode above FFh from indexing past the slots.
      if (opcode > 0xFF || map.slots[static_cast<std::size_t>(opcode)].row_plus_one != 0) {
        // The earlier row keeps the slot; counting instead of stopping lets the whole table be
        // built before the assertion judges it.
        ++map.overlaps;
        continue;
      }
      map.slots[static_cast<std::size_t>(opcode)] = {static_cast<std::uint8_t>(row + 1), static_cast<std::uint8_t>(i)};
    }
  }
  return map;
}

constexpr int defined_opcodes(const OpcodeMap& map) {
  int count = 0;
  for (const OpcodeSlot& slot : map.slots) count += slot.row_plus_one != 0;
  return count;
}

// Strictly ascending, so two rows with the same first opcode fail as well.
constexpr bool rows_ascend() {
  for (std::size_t row = 1; row < INSTRUCTION_FORM_COUNT; ++row)
    if (instruction_forms[row - 1].opcode >= instruction_forms[row].opcode) return false;
  return true;
}

}  // namespace

// Must stay constexpr and below the table, since the assertions evaluate it during compilation.
constexpr OpcodeMap opcode_map = build_opcode_map();

// The table is data: the compiler checks that its rows run in opcode order and
// that the forms cover every opcode but A5h exactly once.
static_assert(std::size(instruction_forms) == INSTRUCTION_FORM_COUNT);
static_assert(rows_ascend());
static_assert(opcode_map.overlaps == 0);
// With no overlaps, 255 filled slots leave exactly one free, and the next check pins that one to
// A5h.
static_assert(defined_opcodes(opcode_map) == 255);
static_assert(opcode_map.slots[0xA5].row_plus_one == 0);

int opcodes_of_form(const InstructionForm& form) { return count_of(form); }
int opcode_step(const InstructionForm& form) { return step_of(form); }

// Any byte is a valid argument, as the map has 256 slots. Example: 07h finds row_plus_one 7 and
// index 1, hence row 6, inc @Ri, with register R1. For A5h the result is null and `index` is left
// unwritten, so callers must test the pointer first. The pointer refers to the static table and
// stays valid for the whole run.
const InstructionForm* instruction_form(std::uint8_t opcode, int* index) {
  const OpcodeSlot& slot = opcode_map.slots[opcode];
  if (slot.row_plus_one == 0) return nullptr;
  if (index) *index = slot.index;
  return &instruction_forms[slot.row_plus_one - 1];
}
