#include "sim/cpu.h"

#include <array>
#include <cstring>
#include <iterator>

#include "encoding/instruction_set.h"
#include "sim/machine.h"

namespace sim {

namespace {

using Handler = void (*)(Machine&, std::uint8_t opcode);

// ---- Registers the instructions name without an address ----

std::uint8_t a_of(Machine& m) { return m.sfr(ACC); }
void set_a(Machine& m, std::uint8_t value) { m.set_sfr(ACC, value); }
bool carry(Machine& m) { return (m.sfr(PSW) & PSW_CY) != 0; }
void set_carry(Machine& m, bool on) {
  m.set_sfr(PSW, static_cast<std::uint8_t>(on ? m.sfr(PSW) | PSW_CY : m.sfr(PSW) & ~PSW_CY));
}
void set_arithmetic_flags(Machine& m, bool cy, bool ac, bool ov) {
  unsigned psw = m.sfr(PSW) & ~unsigned{PSW_CY | PSW_AC | PSW_OV};
  psw |= (cy ? PSW_CY : 0u) | (ac ? PSW_AC : 0u) | (ov ? PSW_OV : 0u);
  m.set_sfr(PSW, static_cast<std::uint8_t>(psw));
}
void set_dptr(Machine& m, unsigned value) {
  m.set_sfr(DPH, static_cast<std::uint8_t>(value >> 8));
  m.set_sfr(DPL, static_cast<std::uint8_t>(value));
}

std::uint16_t fetch_word(Machine& m) {
  unsigned high = m.fetch();
  return static_cast<std::uint16_t>(high << 8 | m.fetch());
}
// The relative byte is fetched last, so the target counts from the next instruction.
void jump_relative_if(Machine& m, bool taken) {
  auto offset = static_cast<std::int8_t>(m.fetch());
  if (taken) m.s.pc = static_cast<std::uint16_t>(m.s.pc + offset);
}
void push_pc(Machine& m) {
  m.push(static_cast<std::uint8_t>(m.s.pc), MARK_CALL);
  m.push(static_cast<std::uint8_t>(m.s.pc >> 8), MARK_CALL);
}
std::uint16_t pop_pc(Machine& m) {
  unsigned high = m.pop();
  return static_cast<std::uint16_t>(high << 8 | m.pop());
}

// ---- Operands by addressing mode: the opcode carries n of Rn and i of @Ri ----

struct Immediate {
  static std::uint8_t get(Machine& m, std::uint8_t) { return m.fetch(); }
};
struct Direct {
  static std::uint8_t get(Machine& m, std::uint8_t) { return m.read_direct(m.fetch()); }
};
struct Indirect {
  static std::uint8_t address(Machine& m, std::uint8_t opcode) { return m.reg(opcode & 1); }
  static std::uint8_t get(Machine& m, std::uint8_t opcode) { return m.read_indirect(address(m, opcode)); }
  static void set(Machine& m, std::uint8_t opcode, std::uint8_t value) { m.write_indirect(address(m, opcode), value); }
};
struct Register {
  static std::uint8_t get(Machine& m, std::uint8_t opcode) { return m.reg(opcode & 7); }
  static void set(Machine& m, std::uint8_t opcode, std::uint8_t value) { m.set_reg(opcode & 7, value); }
};
// A direct destination fetched before the operation reads it.
struct DirectTarget {
  std::uint8_t address;
};

// ---- Arithmetic ----

void add(Machine& m, std::uint8_t value, bool carry_in) {
  unsigned a = a_of(m), c = carry_in ? 1u : 0u;
  unsigned sum = a + value + c;
  bool cy = sum > 0xFF;
  bool ac = (a & 0x0F) + (value & 0x0F) + c > 0x0F;
  bool into_bit7 = (a & 0x7F) + (value & 0x7F) + c > 0x7F;
  set_a(m, static_cast<std::uint8_t>(sum));
  set_arithmetic_flags(m, cy, ac, into_bit7 != cy);
}

void subtract(Machine& m, std::uint8_t value, bool borrow_in) {
  unsigned a = a_of(m), c = borrow_in ? 1u : 0u;
  bool cy = a < value + c;
  bool ac = (a & 0x0F) < (value & 0x0F) + c;
  bool from_bit7 = (a & 0x7F) < (value & 0x7F) + c;
  set_a(m, static_cast<std::uint8_t>(a - value - c));
  set_arithmetic_flags(m, cy, ac, from_bit7 != cy);
}

template <typename Source>
void op_add(Machine& m, std::uint8_t opcode) {
  add(m, Source::get(m, opcode), false);
}
template <typename Source>
void op_addc(Machine& m, std::uint8_t opcode) {
  add(m, Source::get(m, opcode), carry(m));
}
template <typename Source>
void op_subb(Machine& m, std::uint8_t opcode) {
  subtract(m, Source::get(m, opcode), carry(m));
}

// ---- Logic on A and on a direct byte ----

struct Or {
  static std::uint8_t apply(unsigned x, unsigned y) { return static_cast<std::uint8_t>(x | y); }
};
struct And {
  static std::uint8_t apply(unsigned x, unsigned y) { return static_cast<std::uint8_t>(x & y); }
};
struct Xor {
  static std::uint8_t apply(unsigned x, unsigned y) { return static_cast<std::uint8_t>(x ^ y); }
};

template <typename Logic, typename Source>
void op_logic_a(Machine& m, std::uint8_t opcode) {
  set_a(m, Logic::apply(a_of(m), Source::get(m, opcode)));
}

// direct,A and direct,#data read a port's latch (read-modify-write).
template <typename Logic>
void op_logic_direct_a(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  m.write_direct(address, Logic::apply(m.read_direct(address, true), a_of(m)));
}
template <typename Logic>
void op_logic_direct_immediate(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  std::uint8_t value = m.fetch();
  m.write_direct(address, Logic::apply(m.read_direct(address, true), value));
}

// C with a bit or its complement.
template <bool Or, bool Complement>
void op_logic_carry(Machine& m, std::uint8_t) {
  bool bit = m.read_bit(m.fetch()) != Complement;
  set_carry(m, Or ? carry(m) || bit : carry(m) && bit);
}

// ---- Increment and decrement ----

template <int Delta>
std::uint8_t stepped(std::uint8_t value) {
  return static_cast<std::uint8_t>(value + Delta);
}

template <int Delta>
void op_step_a(Machine& m, std::uint8_t) {
  set_a(m, stepped<Delta>(a_of(m)));
}
template <int Delta>
void op_step_direct(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  m.write_direct(address, stepped<Delta>(m.read_direct(address, true)));
}
template <int Delta, typename Operand>
void op_step(Machine& m, std::uint8_t opcode) {
  Operand::set(m, opcode, stepped<Delta>(Operand::get(m, opcode)));
}
void op_inc_dptr(Machine& m, std::uint8_t) { set_dptr(m, m.dptr() + 1u); }

// ---- Accumulator only ----

void op_rr(Machine& m, std::uint8_t) {
  unsigned a = a_of(m);
  set_a(m, static_cast<std::uint8_t>(a >> 1 | a << 7));
}
void op_rl(Machine& m, std::uint8_t) {
  unsigned a = a_of(m);
  set_a(m, static_cast<std::uint8_t>(a << 1 | a >> 7));
}
void op_rrc(Machine& m, std::uint8_t) {
  unsigned a = a_of(m);
  bool out = (a & 1) != 0;
  set_a(m, static_cast<std::uint8_t>(a >> 1 | (carry(m) ? 0x80u : 0u)));
  set_carry(m, out);
}
void op_rlc(Machine& m, std::uint8_t) {
  unsigned a = a_of(m);
  bool out = (a & 0x80) != 0;
  set_a(m, static_cast<std::uint8_t>(a << 1 | (carry(m) ? 1u : 0u)));
  set_carry(m, out);
}
void op_swap(Machine& m, std::uint8_t) {
  unsigned a = a_of(m);
  set_a(m, static_cast<std::uint8_t>(a << 4 | a >> 4));
}
void op_cpl_a(Machine& m, std::uint8_t) { set_a(m, static_cast<std::uint8_t>(~a_of(m))); }
void op_clr_a(Machine& m, std::uint8_t) { set_a(m, 0); }

// Decimal adjust: each step may set the carry, neither clears it.
void op_da(Machine& m, std::uint8_t) {
  unsigned a = a_of(m);
  bool cy = carry(m);
  if ((a & 0x0F) > 9 || (m.sfr(PSW) & PSW_AC)) a += 0x06;
  if (a > 0xFF) cy = true;
  if (((a >> 4) & 0x0F) > 9 || cy) a += 0x60;
  if (a > 0xFF) cy = true;
  set_a(m, static_cast<std::uint8_t>(a));
  set_carry(m, cy);
}

void op_mul(Machine& m, std::uint8_t) {
  unsigned product = unsigned{a_of(m)} * m.sfr(B);
  set_a(m, static_cast<std::uint8_t>(product));
  m.set_sfr(B, static_cast<std::uint8_t>(product >> 8));
  set_arithmetic_flags(m, false, (m.sfr(PSW) & PSW_AC) != 0, product > 0xFF);
}

// A divide by zero sets OV and leaves A and B as they were.
void op_div(Machine& m, std::uint8_t) {
  unsigned divisor = m.sfr(B);
  bool ac = (m.sfr(PSW) & PSW_AC) != 0;
  if (divisor == 0) {
    set_arithmetic_flags(m, false, ac, true);
    return;
  }
  unsigned a = a_of(m);
  set_a(m, static_cast<std::uint8_t>(a / divisor));
  m.set_sfr(B, static_cast<std::uint8_t>(a % divisor));
  set_arithmetic_flags(m, false, ac, false);
}

// ---- Moves ----

template <typename Source>
void op_mov_a(Machine& m, std::uint8_t opcode) {
  set_a(m, Source::get(m, opcode));
}
template <typename Target>
void op_mov_from_a(Machine& m, std::uint8_t opcode) {
  Target::set(m, opcode, a_of(m));
}
void op_mov_direct_a(Machine& m, std::uint8_t) { m.write_direct(m.fetch(), a_of(m)); }
template <typename Target>
void op_mov_immediate(Machine& m, std::uint8_t opcode) {
  Target::set(m, opcode, m.fetch());
}
void op_mov_direct_immediate(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  m.write_direct(address, m.fetch());
}
// The source address comes first in the code, then the destination.
void op_mov_direct_direct(Machine& m, std::uint8_t) {
  std::uint8_t value = m.read_direct(m.fetch());
  m.write_direct(m.fetch(), value);
}
template <typename Source>
void op_mov_direct_from(Machine& m, std::uint8_t opcode) {
  std::uint8_t address = m.fetch();
  m.write_direct(address, Source::get(m, opcode));
}
template <typename Target>
void op_mov_from_direct(Machine& m, std::uint8_t opcode) {
  Target::set(m, opcode, m.read_direct(m.fetch()));
}
void op_mov_dptr(Machine& m, std::uint8_t) { set_dptr(m, fetch_word(m)); }
void op_movc_dptr(Machine& m, std::uint8_t) { set_a(m, m.read_code(static_cast<std::uint16_t>(m.dptr() + a_of(m)))); }
void op_movc_pc(Machine& m, std::uint8_t) { set_a(m, m.read_code(static_cast<std::uint16_t>(m.s.pc + a_of(m)))); }

// MOVX @Ri puts Ri on the low address lines; P2's latch drives the high ones.
std::uint16_t paged_address(Machine& m, std::uint8_t opcode) {
  return static_cast<std::uint16_t>(m.sfr(P2) << 8 | m.reg(opcode & 1));
}
void op_movx_a_dptr(Machine& m, std::uint8_t) { set_a(m, m.read_xram(m.dptr())); }
void op_movx_a_indirect(Machine& m, std::uint8_t opcode) { set_a(m, m.read_xram(paged_address(m, opcode))); }
void op_movx_dptr_a(Machine& m, std::uint8_t) { m.write_xram(m.dptr(), a_of(m)); }
void op_movx_indirect_a(Machine& m, std::uint8_t opcode) { m.write_xram(paged_address(m, opcode), a_of(m)); }

void op_xch_direct(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  std::uint8_t value = m.read_direct(address);
  m.write_direct(address, a_of(m));
  set_a(m, value);
}
template <typename Operand>
void op_xch(Machine& m, std::uint8_t opcode) {
  std::uint8_t value = Operand::get(m, opcode);
  Operand::set(m, opcode, a_of(m));
  set_a(m, value);
}
void op_xchd(Machine& m, std::uint8_t opcode) {
  std::uint8_t value = Indirect::get(m, opcode);
  unsigned a = a_of(m);
  Indirect::set(m, opcode, static_cast<std::uint8_t>((value & 0xF0) | (a & 0x0F)));
  set_a(m, static_cast<std::uint8_t>((a & 0xF0) | (value & 0x0F)));
}

// The stack pointer moves first on a push and last on a pop.
void op_push(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  m.push(m.read_direct(address));
}
void op_pop(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  m.write_direct(address, m.pop());
}

// ---- Bits ----

void op_mov_c_bit(Machine& m, std::uint8_t) { set_carry(m, m.read_bit(m.fetch())); }
void op_mov_bit_c(Machine& m, std::uint8_t) { m.write_bit(m.fetch(), carry(m)); }
template <bool Value>
void op_set_bit(Machine& m, std::uint8_t) {
  m.write_bit(m.fetch(), Value);
}
void op_cpl_bit(Machine& m, std::uint8_t) {
  std::uint8_t bit = m.fetch();
  m.write_bit(bit, !m.read_bit(bit, true));
}
template <bool Value>
void op_set_c(Machine& m, std::uint8_t) {
  set_carry(m, Value);
}
void op_cpl_c(Machine& m, std::uint8_t) { set_carry(m, !carry(m)); }

// ---- Jumps and calls ----

void op_ajmp(Machine& m, std::uint8_t opcode) {
  unsigned low = m.fetch();
  m.s.pc = static_cast<std::uint16_t>((m.s.pc & 0xF800) | (opcode & 0xE0u) << 3 | low);
}
void op_acall(Machine& m, std::uint8_t opcode) {
  unsigned low = m.fetch();
  push_pc(m);
  m.s.pc = static_cast<std::uint16_t>((m.s.pc & 0xF800) | (opcode & 0xE0u) << 3 | low);
}
void op_ljmp(Machine& m, std::uint8_t) { m.s.pc = fetch_word(m); }
void op_lcall(Machine& m, std::uint8_t) {
  std::uint16_t target = fetch_word(m);
  push_pc(m);
  m.s.pc = target;
}
void op_ret(Machine& m, std::uint8_t) { m.s.pc = pop_pc(m); }
void op_reti(Machine& m, std::uint8_t) {
  m.s.pc = pop_pc(m);
  m.return_from_interrupt();
}
void op_jmp_indirect(Machine& m, std::uint8_t) { m.s.pc = static_cast<std::uint16_t>(m.dptr() + a_of(m)); }
void op_sjmp(Machine& m, std::uint8_t) { jump_relative_if(m, true); }
template <bool WhenSet>
void op_jump_carry(Machine& m, std::uint8_t) {
  jump_relative_if(m, carry(m) == WhenSet);
}
template <bool WhenZero>
void op_jump_zero(Machine& m, std::uint8_t) {
  jump_relative_if(m, (a_of(m) == 0) == WhenZero);
}
// The bit is tested in the second cycle, so a flag a device sets in the
// first (a timer's overflow) is seen, as s51 sees it.
template <bool WhenSet>
void op_jump_bit(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  m.spend_cycles(1);
  bool bit = m.read_bit(address);
  jump_relative_if(m, bit == WhenSet);
}
// JBC reads a port bit's latch and clears the bit only when it jumps.
void op_jbc(Machine& m, std::uint8_t) {
  std::uint8_t bit = m.fetch();
  bool set = m.read_bit(bit, true);
  if (set) m.write_bit(bit, false);
  jump_relative_if(m, set);
}

// CJNE sets the carry when the first operand is the smaller.
void compare_and_jump(Machine& m, std::uint8_t left, std::uint8_t right) {
  set_carry(m, left < right);
  jump_relative_if(m, left != right);
}
void op_cjne_a_immediate(Machine& m, std::uint8_t) {
  std::uint8_t value = m.fetch();
  compare_and_jump(m, a_of(m), value);
}
void op_cjne_a_direct(Machine& m, std::uint8_t) {
  std::uint8_t value = m.read_direct(m.fetch());
  compare_and_jump(m, a_of(m), value);
}
template <typename Operand>
void op_cjne_immediate(Machine& m, std::uint8_t opcode) {
  std::uint8_t left = Operand::get(m, opcode);
  std::uint8_t value = m.fetch();
  compare_and_jump(m, left, value);
}

void op_djnz_direct(Machine& m, std::uint8_t) {
  std::uint8_t address = m.fetch();
  auto value = static_cast<std::uint8_t>(m.read_direct(address, true) - 1);
  m.write_direct(address, value);
  jump_relative_if(m, value != 0);
}
void op_djnz_register(Machine& m, std::uint8_t opcode) {
  auto value = static_cast<std::uint8_t>(m.reg(opcode & 7) - 1);
  m.set_reg(opcode & 7, value);
  jump_relative_if(m, value != 0);
}

void op_nop(Machine&, std::uint8_t) {}

// ---- The semantics of every operand form, by the table's words ----

struct Semantics {
  const char* mnemonic;
  const char* operands;
  Handler handler;
};

// clang-format off
constexpr Semantics semantics[] = {
    {"nop",   "",              op_nop},
    {"ajmp",  "addr11",        op_ajmp},
    {"ljmp",  "addr16",        op_ljmp},
    {"rr",    "A",             op_rr},
    {"inc",   "A",             op_step_a<1>},
    {"inc",   "direct",        op_step_direct<1>},
    {"inc",   "@Ri",           op_step<1, Indirect>},
    {"inc",   "Rn",            op_step<1, Register>},
    {"jbc",   "bit,rel",       op_jbc},
    {"acall", "addr11",        op_acall},
    {"lcall", "addr16",        op_lcall},
    {"rrc",   "A",             op_rrc},
    {"dec",   "A",             op_step_a<-1>},
    {"dec",   "direct",        op_step_direct<-1>},
    {"dec",   "@Ri",           op_step<-1, Indirect>},
    {"dec",   "Rn",            op_step<-1, Register>},
    {"jb",    "bit,rel",       op_jump_bit<true>},
    {"ret",   "",              op_ret},
    {"rl",    "A",             op_rl},
    {"add",   "A,#data",       op_add<Immediate>},
    {"add",   "A,direct",      op_add<Direct>},
    {"add",   "A,@Ri",         op_add<Indirect>},
    {"add",   "A,Rn",          op_add<Register>},
    {"jnb",   "bit,rel",       op_jump_bit<false>},
    {"reti",  "",              op_reti},
    {"rlc",   "A",             op_rlc},
    {"addc",  "A,#data",       op_addc<Immediate>},
    {"addc",  "A,direct",      op_addc<Direct>},
    {"addc",  "A,@Ri",         op_addc<Indirect>},
    {"addc",  "A,Rn",          op_addc<Register>},
    {"jc",    "rel",           op_jump_carry<true>},
    {"orl",   "direct,A",      op_logic_direct_a<Or>},
    {"orl",   "direct,#data",  op_logic_direct_immediate<Or>},
    {"orl",   "A,#data",       op_logic_a<Or, Immediate>},
    {"orl",   "A,direct",      op_logic_a<Or, Direct>},
    {"orl",   "A,@Ri",         op_logic_a<Or, Indirect>},
    {"orl",   "A,Rn",          op_logic_a<Or, Register>},
    {"jnc",   "rel",           op_jump_carry<false>},
    {"anl",   "direct,A",      op_logic_direct_a<And>},
    {"anl",   "direct,#data",  op_logic_direct_immediate<And>},
    {"anl",   "A,#data",       op_logic_a<And, Immediate>},
    {"anl",   "A,direct",      op_logic_a<And, Direct>},
    {"anl",   "A,@Ri",         op_logic_a<And, Indirect>},
    {"anl",   "A,Rn",          op_logic_a<And, Register>},
    {"jz",    "rel",           op_jump_zero<true>},
    {"xrl",   "direct,A",      op_logic_direct_a<Xor>},
    {"xrl",   "direct,#data",  op_logic_direct_immediate<Xor>},
    {"xrl",   "A,#data",       op_logic_a<Xor, Immediate>},
    {"xrl",   "A,direct",      op_logic_a<Xor, Direct>},
    {"xrl",   "A,@Ri",         op_logic_a<Xor, Indirect>},
    {"xrl",   "A,Rn",          op_logic_a<Xor, Register>},
    {"jnz",   "rel",           op_jump_zero<false>},
    {"orl",   "C,bit",         op_logic_carry<true, false>},
    {"jmp",   "@A+DPTR",       op_jmp_indirect},
    {"mov",   "A,#data",       op_mov_a<Immediate>},
    {"mov",   "direct,#data",  op_mov_direct_immediate},
    {"mov",   "@Ri,#data",     op_mov_immediate<Indirect>},
    {"mov",   "Rn,#data",      op_mov_immediate<Register>},
    {"sjmp",  "rel",           op_sjmp},
    {"anl",   "C,bit",         op_logic_carry<false, false>},
    {"movc",  "A,@A+PC",       op_movc_pc},
    {"div",   "AB",            op_div},
    {"mov",   "direct,direct", op_mov_direct_direct},
    {"mov",   "direct,@Ri",    op_mov_direct_from<Indirect>},
    {"mov",   "direct,Rn",     op_mov_direct_from<Register>},
    {"mov",   "DPTR,#data16",  op_mov_dptr},
    {"mov",   "bit,C",         op_mov_bit_c},
    {"movc",  "A,@A+DPTR",     op_movc_dptr},
    {"subb",  "A,#data",       op_subb<Immediate>},
    {"subb",  "A,direct",      op_subb<Direct>},
    {"subb",  "A,@Ri",         op_subb<Indirect>},
    {"subb",  "A,Rn",          op_subb<Register>},
    {"orl",   "C,/bit",        op_logic_carry<true, true>},
    {"mov",   "C,bit",         op_mov_c_bit},
    {"inc",   "DPTR",          op_inc_dptr},
    {"mul",   "AB",            op_mul},
    {"mov",   "@Ri,direct",    op_mov_from_direct<Indirect>},
    {"mov",   "Rn,direct",     op_mov_from_direct<Register>},
    {"anl",   "C,/bit",        op_logic_carry<false, true>},
    {"cpl",   "bit",           op_cpl_bit},
    {"cpl",   "C",             op_cpl_c},
    {"cjne",  "A,#data,rel",   op_cjne_a_immediate},
    {"cjne",  "A,direct,rel",  op_cjne_a_direct},
    {"cjne",  "@Ri,#data,rel", op_cjne_immediate<Indirect>},
    {"cjne",  "Rn,#data,rel",  op_cjne_immediate<Register>},
    {"push",  "direct",        op_push},
    {"clr",   "bit",           op_set_bit<false>},
    {"clr",   "C",             op_set_c<false>},
    {"swap",  "A",             op_swap},
    {"xch",   "A,direct",      op_xch_direct},
    {"xch",   "A,@Ri",         op_xch<Indirect>},
    {"xch",   "A,Rn",          op_xch<Register>},
    {"pop",   "direct",        op_pop},
    {"setb",  "bit",           op_set_bit<true>},
    {"setb",  "C",             op_set_c<true>},
    {"da",    "A",             op_da},
    {"djnz",  "direct,rel",    op_djnz_direct},
    {"xchd",  "A,@Ri",         op_xchd},
    {"djnz",  "Rn,rel",        op_djnz_register},
    {"movx",  "A,@DPTR",       op_movx_a_dptr},
    {"movx",  "A,@Ri",         op_movx_a_indirect},
    {"clr",   "A",             op_clr_a},
    {"mov",   "A,direct",      op_mov_a<Direct>},
    {"mov",   "A,@Ri",         op_mov_a<Indirect>},
    {"mov",   "A,Rn",          op_mov_a<Register>},
    {"movx",  "@DPTR,A",       op_movx_dptr_a},
    {"movx",  "@Ri,A",         op_movx_indirect_a},
    {"cpl",   "A",             op_cpl_a},
    {"mov",   "direct,A",      op_mov_direct_a},
    {"mov",   "@Ri,A",         op_mov_from_a<Indirect>},
    {"mov",   "Rn,A",          op_mov_from_a<Register>},
};
// clang-format on
static_assert(std::size(semantics) == INSTRUCTION_FORM_COUNT);

// Per opcode: its handler, cycles and length, from the instruction table.
struct Decoded {
  Handler handler = nullptr;
  std::uint8_t cycles = 0;
  std::uint8_t bytes = 0;
};

struct OpcodeTable {
  std::array<Decoded, 256> opcodes{};
  int missing = 0;  // forms without semantics
};

Handler handler_of(const InstructionForm& form) {
  for (const Semantics& row : semantics)
    if (std::strcmp(row.mnemonic, form.mnemonic) == 0 && std::strcmp(row.operands, form.operands) == 0)
      return row.handler;
  return nullptr;
}

OpcodeTable build_table() {
  OpcodeTable table;
  for (int opcode = 0; opcode < 256; ++opcode) {
    const InstructionForm* form = instruction_form(static_cast<std::uint8_t>(opcode));
    if (!form) continue;
    Decoded& slot = table.opcodes[static_cast<std::size_t>(opcode)];
    slot.handler = handler_of(*form);
    slot.cycles = form->cycles;
    slot.bytes = form->bytes;
    if (!slot.handler) ++table.missing;
  }
  return table;
}

const OpcodeTable& opcode_table() {
  static const OpcodeTable table = build_table();
  return table;
}

}  // namespace

int execute(Machine& machine) {
  static const std::array<Decoded, 256>& opcodes = opcode_table().opcodes;
  std::uint8_t opcode = machine.code()[machine.s.pc];
  const Decoded& decoded = opcodes[opcode];
  if (!decoded.handler) return 0;
  ++machine.s.pc;
  decoded.handler(machine, opcode);
  return decoded.cycles;
}

int opcode_cycles(std::uint8_t opcode) { return opcode_table().opcodes[opcode].cycles; }
int opcode_bytes(std::uint8_t opcode) { return opcode_table().opcodes[opcode].bytes; }
bool every_form_has_semantics() { return opcode_table().missing == 0; }

}  // namespace sim
