/*
 * Builds a text snapshot of a machine in one string. dump_state puts the registers first, then the
 * counters, internal RAM, SFRs and XRAM ranges, using append for short pieces and append_rows for
 * memory. The tables dumped_sfrs and psw_flags fix the names and their order, so a change to
 * either changes the text that scripts compare.
 */
#include "sim/state_dump.h"

#include <cstdio>

namespace sim {

namespace {

constexpr std::size_t ROW = 16;

struct NamedSfr {
  const char* name;
  std::uint8_t address;
  bool timer2;  // only on chips with timer 2
};

// In address order.
constexpr NamedSfr dumped_sfrs[] = {
    {"P0", P0, false},        {"SP", SP, false},     {"DPL", DPL, false},    {"DPH", DPH, false},
    {"PCON", PCON, false},    {"TCON", TCON, false}, {"TMOD", TMOD, false},  {"TL0", TL0, false},
    {"TL1", TL1, false},      {"TH0", TH0, false},   {"TH1", TH1, false},    {"P1", P1, false},
    {"SCON", SCON, false},    {"SBUF", SBUF, false}, {"P2", P2, false},      {"IE", IE, false},
    {"P3", P3, false},        {"IP", IP, false},     {"T2CON", T2CON, true}, {"RCAP2L", RCAP2L, true},
    {"RCAP2H", RCAP2H, true}, {"TL2", TL2, true},    {"TH2", TH2, true},     {"PSW", PSW, false},
    {"ACC", ACC, false},      {"B", B, false},
};

struct Flag {
  const char* name;
  std::uint8_t mask;
};
// RS1 and RS0 are the two bits of PSW_RS, shown singly here and as a number in the BANK line: a
// PSW of 10h gives RS1 1, RS0 0 and BANK 2.
constexpr Flag psw_flags[] = {{"CY", PSW_CY}, {"AC", PSW_AC}, {"F0", PSW_F0}, {"RS1", 0x10},
                              {"RS0", 0x08},  {"OV", PSW_OV}, {"P", PSW_P}};

// snprintf ignores arguments that the format does not use, so a format may take none, one or two,
// each unsigned. A piece longer than 63 characters is cut.
void append(std::string& text, const char* format, unsigned a = 0, unsigned b = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, a, b);
  text += line;
}

void append_rows(std::string& text, const char* title, unsigned first, std::size_t count, const std::uint8_t* bytes,
                 bool wide) {
  // Rows start at `first`, not at a multiple of 16, and the last may be short: XRAM 0105h to 0118h
  // is 20 bytes, a row of 16 at 0105 and one of 4 at 0115.
  for (std::size_t at = 0; at < count; at += ROW) {
    char head[16];
    std::snprintf(head, sizeof head, wide ? "%s %04X:" : "%s %02X:", title, static_cast<unsigned>(first + at));
    text += head;
    for (std::size_t i = at; i < at + ROW && i < count; ++i) append(text, " %02X", bytes[i]);
    text += '\n';
  }
}

}  // namespace

std::string dump_state(const Machine& machine, const std::vector<XramRange>& xram) {
  const MachineState& s = machine.s;
  std::string text;
  std::uint8_t psw = machine.psw();
  append(text, "PC %04X\n", s.pc);
  append(text, "A %02X  B %02X  ", machine.acc(), machine.sfr(B));
  append(text, "PSW %02X  SP %02X  ", psw, machine.sfr(SP));
  append(text, "DPTR %04X\n", machine.dptr());
  for (const Flag& flag : psw_flags) {
    text += flag.name;
    append(text, " %u", (psw & flag.mask) ? 1u : 0u);
    text += &flag == &psw_flags[std::size(psw_flags) - 1] ? "\n" : "  ";
  }
  append(text, "BANK %u", (psw & PSW_RS) >> PSW_RS_SHIFT);
  for (int n = 0; n < 8; ++n) append(text, "  R%u %02X", static_cast<unsigned>(n), machine.reg(n));
  text += '\n';
  text += "CYCLES " + std::to_string(s.cycles) + '\n';
  text += "INSTRUCTIONS " + std::to_string(s.instructions) + '\n';
  char seconds[40];
  std::snprintf(seconds, sizeof seconds, "TIME %.9f\n", machine.seconds());
  text += seconds;
  append_rows(text, "IRAM", 0, machine.ram_size(), s.iram, false);
  bool timer2 = has_timer2(machine.chip());
  std::string line = "SFR";
  for (const NamedSfr& sfr : dumped_sfrs) {
    // Without timer 2 the names T2CON to TH2 are left out, so the SFR line differs by chip.
    if (sfr.timer2 && !timer2) continue;
    char item[24];
    std::snprintf(item, sizeof item, " %s %02X", sfr.name, machine.peek_direct(sfr.address));
    line += item;
  }
  text += line + '\n';
  for (const XramRange& range : xram)
    append_rows(text, "XRAM", range.first, std::size_t{range.last} - range.first + 1, s.xram + range.first, true);
  return text;
}

}  // namespace sim
