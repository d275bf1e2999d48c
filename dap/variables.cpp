/*
 * Turns the state of the simulated machine into the JSON a debug client shows, and carries a
 * user's edits back into the machine. scopes() hands out integer references, variables() turns a
 * reference into a list, and an entry that can be expanded carries a further reference that comes
 * back to variables(). set_variable() takes the same references, writes the machine and answers
 * with the entry as variables() then lists it. The call stack is rebuilt from marks kept beside
 * the stack bytes, and memory cells are reached by the name of their space. Only the name tables
 * are kept between calls; values are read afresh from the session's machine, so apart from
 * scopes() and memory_space() the session must have been launched.
 */
#include "dap/variables.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "dap/chip_names.h"
#include "dap/expressions.h"

namespace dap {

namespace {

// Variable references: the scopes, then the expandable variables.
enum Reference : int {
  // The ranges must not overlap. An SFR's address is one byte, so its bits take 100h to 1FFh (P1
  // at 90h gives 190h), and the ports start right after at 200h. Zero stays unused because
  // variable() gives it to entries without children.
  SCOPE_REGISTERS = 1,
  SCOPE_SFRS,
  SCOPE_PORTS,
  SCOPE_TIMERS,
  SCOPE_UART,
  SCOPE_MEMORY,
  PSW_FLAGS = 10,
  SFR_BITS = 0x100,   // + the SFR's address
  PORT_PINS = 0x200,  // + the port
};

// The opcode of the three-byte call; call_stack() looks for it to tell how far before the return
// address the call began.
constexpr std::uint8_t LCALL = 0x12;
// Bounds the walk in call_stack(), where a full stack of two-byte return addresses could give
// about twice as many.
constexpr std::size_t MAX_FRAMES = 64;

std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
  return text;
}
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value & 0xFFFF);
  return text;
}
// Changes ASCII letters only and does not depend on the locale.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

// A reference of 0 tells the client that the entry has no children. evaluateName is left out when
// there is no expression that reads the value back.
Json variable(const std::string& name, const std::string& value, int reference = 0, const std::string& evaluate = "") {
  Json item = {{"name", name}, {"value", value}, {"variablesReference", reference}};
  if (!evaluate.empty()) item["evaluateName"] = evaluate;
  return item;
}

// The chip's names in capitals, as a debugger shows registers.
ChipNames upper_names(sim::Chip chip) {
  ChipNames names = chip_names(chip);
  for (auto& [address, name] : names.bytes) name = upper(name);
  for (auto& [address, name] : names.bits) name = upper(name);
  return names;
}

// The tables are built once, on the first call, and the returned reference stays valid. The chip's
// enumerator is the index, so the rows must stand in the order of sim::Chip and a new chip needs a
// row here.
const ChipNames& names_of(sim::Chip chip) {
  static const ChipNames sets[] = {upper_names(sim::Chip::I8031), upper_names(sim::Chip::I8032),
                                   upper_names(sim::Chip::C80535), upper_names(sim::Chip::C80537)};
  return sets[static_cast<std::size_t>(chip)];
}

struct Flag {
  const char* name;
  std::uint8_t mask;
};
// Highest bit first, as the register is written. Both the display and set_variable() take their
// masks from here.
constexpr Flag psw_flags[] = {{"CY", 0x80},  {"AC", 0x40}, {"F0", 0x20}, {"RS1", 0x10},
                              {"RS0", 0x08}, {"OV", 0x04}, {"F1", 0x02}, {"P", 0x01}};

const char* const timer_modes[] = {"13-bit", "16-bit", "8-bit auto-reload", "split 8-bit"};
const char* const uart_modes[] = {"0: shift register, fosc/12", "1: 8-bit UART, variable baud",
                                  "2: 9-bit UART, fosc/32 or /64", "3: 9-bit UART, variable baud"};

std::string timer01(const sim::Machine& m, int timer) {
  // TMOD holds timer 0 in its low half and timer 1 in its high half. With TMOD at 21h, timer 1
  // gets 2 (8-bit auto-reload) and timer 0 gets 1 (16-bit).
  unsigned nibble = (m.sfr(sim::TMOD) >> (timer * 4)) & 0x0F;
  bool running = m.sfr(sim::TCON) & (timer ? sim::TCON_TR1 : sim::TCON_TR0);
  bool overflowed = m.sfr(sim::TCON) & (timer ? sim::TCON_TF1 : sim::TCON_TF0);
  // The two bytes are joined as they stand in every mode. In mode 2 the upper half is therefore
  // the reload value and the lower half the running count.
  unsigned count = static_cast<unsigned>(m.sfr(timer ? sim::TH1 : sim::TH0) << 8 | m.sfr(timer ? sim::TL1 : sim::TL0));
  return std::string("mode ") + std::to_string(nibble & 3) + " (" + timer_modes[nibble & 3] + ") " +
         ((nibble & sim::TMOD_CT) ? "counter" : "timer") + ((nibble & sim::TMOD_GATE) ? ", gated" : "") +
         (running ? ", running" : ", stopped") + (overflowed ? ", TF set" : "") + ", count " + hex4(count);
}

std::string timer2(const sim::Machine& m) {
  std::uint8_t t2con = m.sfr(sim::T2CON);
  // The baud-rate bits are tested first because the hardware ignores the capture/reload bit while
  // either of them is set.
  const char* kind = (t2con & (sim::T2CON_RCLK | sim::T2CON_TCLK)) ? "baud-rate generator"
                     : (t2con & sim::T2CON_CPRL2)                  ? "capture"
                                                                   : "auto-reload";
  unsigned count = static_cast<unsigned>(m.sfr(sim::TH2) << 8 | m.sfr(sim::TL2));
  unsigned reload = static_cast<unsigned>(m.sfr(sim::RCAP2H) << 8 | m.sfr(sim::RCAP2L));
  return std::string(kind) + ((t2con & sim::T2CON_TR2) ? ", running" : ", stopped") + ", count " + hex4(count) +
         ", RCAP2 " + hex4(reload);
}

Json registers(const sim::Machine& m) {
  Json list = Json::array();
  list.push_back(variable("A", hex2(m.acc()), 0, "a"));
  list.push_back(variable("B", hex2(m.sfr(sim::B)), 0, "b"));
  list.push_back(variable("PSW", hex2(m.psw()), PSW_FLAGS, "psw"));
  list.push_back(variable("SP", hex2(m.sfr(sim::SP)), 0, "sp"));
  list.push_back(variable("DPTR", hex4(m.dptr()), 0, "dptr"));
  list.push_back(variable("PC", hex4(m.s.pc), 0, "pc"));
  unsigned bank = (m.psw() & sim::PSW_RS) >> sim::PSW_RS_SHIFT;
  for (int n = 0; n < 8; ++n) {
    Json item = variable("R" + std::to_string(n), hex2(m.reg(n)), 0, "r" + std::to_string(n));
    item["type"] = "bank " + std::to_string(bank);
    list.push_back(item);
  }
  return list;
}

// A bit's own address is the SFR's address plus the bit number, which holds because
// bit-addressable SFRs lie on multiples of 8: bit 6 of 88h is 8Eh. A bit the chip has no name for
// is shown by address and number, such as D8h.3, and gets no evaluateName.
Json sfr_bits(const sim::Machine& m, std::uint8_t address) {
  Json list = Json::array();
  const ChipNames& names = names_of(m.chip());
  std::uint8_t value = m.peek_direct(address);
  for (int bit = 7; bit >= 0; --bit) {
    auto found = names.bits.find(static_cast<std::uint8_t>(address + bit));
    std::string name = found != names.bits.end() ? found->second : hex2(address) + "." + std::to_string(bit);
    list.push_back(
        variable(name, std::to_string((value >> bit) & 1), 0, found != names.bits.end() ? found->second : ""));
  }
  return list;
}

Json sfrs(const sim::Machine& m) {
  Json list = Json::array();
  for (const auto& [address, name] : names_of(m.chip()).bytes) {
    // On the 8051 family exactly the SFRs at multiples of 8 have addressable bits, so 98h can be
    // expanded and 99h cannot.
    bool bit_addressable = (address & 7) == 0;
    list.push_back(variable(name, hex2(m.peek_direct(address)), bit_addressable ? SFR_BITS + address : 0, name));
  }
  return list;
}

Json ports(const sim::Machine& m) {
  Json list = Json::array();
  for (int port = 0; port < 4; ++port) {
    // Port latches lie 16 addresses apart, so port 2 is found at P0 + 20h. The three values can
    // differ: the latch is what the program wrote, the outside level is what drives the pin from
    // without.
    std::string value = "pins " + hex2(m.pins(port)) + ", latch " +
                        hex2(m.sfr(static_cast<std::uint8_t>(sim::P0 + port * 16))) + ", outside " +
                        hex2(m.s.pins_in[port]);
    list.push_back(variable("P" + std::to_string(port), value, PORT_PINS + port, "p" + std::to_string(port)));
  }
  return list;
}

Json port_pins(const sim::Machine& m, int port) {
  Json list = Json::array();
  std::uint8_t latch = m.sfr(static_cast<std::uint8_t>(sim::P0 + port * 16));
  // set_variable() picks its answer from this list by position, so the order from bit 7 down to
  // bit 0 must stay.
  for (int bit = 7; bit >= 0; --bit) {
    std::string name = "P" + std::to_string(port) + "." + std::to_string(bit);
    std::string value = std::to_string((m.pins(port) >> bit) & 1) + " (latch " + std::to_string((latch >> bit) & 1) +
                        ", outside " + std::to_string((m.s.pins_in[port] >> bit) & 1) + ")";
    Json item = variable(name, value, 0, "p" + std::to_string(port) + "." + std::to_string(bit));
    item["type"] = "pin: set it to drive the outside level";
    list.push_back(item);
  }
  return list;
}

Json timers(const sim::Machine& m) {
  Json list = Json::array();
  list.push_back(variable("Timer 0", timer01(m, 0)));
  list.push_back(variable("Timer 1", timer01(m, 1)));
  if (sim::has_timer2(m.chip())) list.push_back(variable("Timer 2", timer2(m)));
  list.push_back(variable("TMOD", hex2(m.sfr(sim::TMOD)), 0, "tmod"));
  list.push_back(variable("TCON", hex2(m.sfr(sim::TCON)), SFR_BITS + sim::TCON, "tcon"));
  return list;
}

Json uart(const sim::Machine& m) {
  Json list = Json::array();
  const sim::UartState& u = m.s.uart;
  std::uint8_t scon = m.sfr(sim::SCON);
  // The mode is in the top two bits of SCON: 50h shifted right by 6 gives 1.
  list.push_back(variable("Mode", uart_modes[scon >> 6]));
  list.push_back(variable("SCON", hex2(scon), SFR_BITS + sim::SCON, "scon"));
  list.push_back(variable("SBUF (received)", hex2(u.receive_buffer), 0, "sbuf"));
  list.push_back(variable("Sending", u.transmit_rollovers ? hex2(u.transmit_byte) : "nothing"));
  list.push_back(variable("Receiving", u.receive_ticks ? hex2(u.receive_byte) : "nothing"));
  // The position is capped at the input's size, so the unsigned subtraction cannot wrap: 5 bytes
  // with position 7 leave 0.
  std::size_t left = m.uart_input().size() - std::min<std::size_t>(m.uart_input().size(), u.input_position);
  list.push_back(variable("Input waiting", std::to_string(left) + " byte(s)"));
  return list;
}

Json memories() {
  Json list = Json::array();
  // The reference words must be ones that memory_space() knows, since the client hands them back
  // to read or write memory.
  const struct {
    const char* name;
    const char* reference;
    const char* value;
  } rows[] = {{"Internal RAM", "data", "00h-FFh, indirect"},
              {"SFR space", "sfr", "80h-FFh"},
              {"External RAM", "xdata", "0000h-FFFFh"},
              {"Code", "code", "0000h-FFFFh"}};
  for (const auto& row : rows) {
    Json item = variable(row.name, row.value);
    item["memoryReference"] = row.reference;
    list.push_back(item);
  }
  return list;
}

// Writes `number` only on success; on failure the caller's value is left as it was.
bool value_of(Session& session, const std::string& text, long* number, std::string* error) {
  Value value;
  if (!evaluate(text, session.machine(), session.program(), &value, error)) return false;
  *number = value.number;
  return true;
}

}  // namespace

// The first frame is the PC. Each further one comes from a pair of marked stack bytes, and its
// address is that of the call itself rather than of the return, so that the caller's line shown is
// the one with the call.
std::vector<Frame> call_stack(const Session& session) {
  const sim::Machine& m = session.machine();
  const DebugProgram& program = session.program();
  // The offset from the label is decimal, as in LOOP+3; an address with no label before it is
  // given in hex.
  auto name_at = [&](std::uint16_t address) {
    auto label = program.label_before(address);
    if (!label) return hex4(address);
    return label->second ? label->first + "+" + std::to_string(label->second) : label->first;
  };
  std::vector<Frame> frames = {{m.s.pc, name_at(m.s.pc)}};
  // Down the stack from SP: the bytes a call or an interrupt pushed hold a
  // return address (high byte on top).
  int sp = m.sfr(sim::SP);
  // A return address takes the cells sp and sp - 1, so the walk ends before sp - 1 could fall
  // below zero.
  while (sp >= 1 && frames.size() < MAX_FRAMES) {
    std::uint8_t mark = m.s.stack_marks[sp];
    // Only two neighbouring cells with the same mark, other than data, count as a return address;
    // otherwise the walk moves down one cell. With a call's bytes at 08h and 09h and a pushed byte
    // at 0Ah, it skips 0Ah, reads 09h and 08h as a pair and goes on at 07h.
    if (mark == sim::MARK_DATA || m.s.stack_marks[sp - 1] != mark) {
      --sp;
      continue;
    }
    auto ret = static_cast<std::uint16_t>(m.s.iram[sp] << 8 | m.s.iram[sp - 1]);
    if (mark == sim::MARK_CALL) {
      // The return address follows the call, which is three bytes long for LCALL and two for
      // ACALL. For a return to 0123h, 12h at 0120h places the call there; otherwise it is taken to
      // be at 0121h.
      bool long_call = ret >= 3 && m.code()[static_cast<std::uint16_t>(ret - 3)] == LCALL;
      auto call = static_cast<std::uint16_t>(ret - (long_call ? 3 : 2));
      frames.push_back({call, name_at(call)});
    } else {
      // The flag belongs to the frame above, the outermost one of the interrupt routine, so it
      // must be set before the push makes another frame the last. The interrupted address is used
      // as it is, because no call instruction stands before it.
      frames.back().interrupt_entry = true;
      frames.push_back({ret, name_at(ret) + " (interrupted)"});
    }
    sp -= 2;
  }
  return frames;
}

// The references are constants, so the session is not consulted.
Json scopes(const Session&) {
  const struct {
    const char* name;
    int reference;
    bool expensive;
  } rows[] = {{"Registers", SCOPE_REGISTERS, false}, {"SFRs", SCOPE_SFRS, false},
              {"Ports", SCOPE_PORTS, false},         {"Timers", SCOPE_TIMERS, false},
              {"Serial port", SCOPE_UART, false},    {"Memory", SCOPE_MEMORY, false}};
  Json list = Json::array();
  for (const auto& row : rows)
    list.push_back({{"name", row.name},
                    {"variablesReference", row.reference},
                    {"expensive", row.expensive},
                    {"presentationHint", row.reference == SCOPE_REGISTERS ? "registers" : "locals"}});
  return list;
}

// Single references are matched first, then the two ranges, where the offset from the start is the
// SFR's address or the port: 1D0h asks for the bits of D0h.
Json variables(const Session& session, int reference) {
  const sim::Machine& m = session.machine();
  switch (reference) {
    case SCOPE_REGISTERS: return registers(m);
    case SCOPE_SFRS: return sfrs(m);
    case SCOPE_PORTS: return ports(m);
    case SCOPE_TIMERS: return timers(m);
    case SCOPE_UART: return uart(m);
    case SCOPE_MEMORY: return memories();
    case PSW_FLAGS: {
      Json list = Json::array();
      // P gets no evaluateName, and set_variable() refuses it too: the hardware derives it from
      // the accumulator's parity.
      for (const Flag& flag : psw_flags)
        list.push_back(
            variable(flag.name, (m.psw() & flag.mask) ? "1" : "0", 0, upper(flag.name) == "P" ? "" : flag.name));
      return list;
    }
    default: break;
  }
  if (reference >= SFR_BITS && reference < SFR_BITS + 0x100)
    return sfr_bits(m, static_cast<std::uint8_t>(reference - SFR_BITS));
  if (reference >= PORT_PINS && reference < PORT_PINS + 4) return port_pins(m, reference - PORT_PINS);
  return nullptr;
}

// The expression is evaluated before anything else and each branch checks the range before it
// writes, so a refused value leaves the machine unchanged. Except for pins, a branch reports its
// write through `done`, and the common end then tells the session.
std::optional<Json> set_variable(Session& session, int reference, const std::string& name, const std::string& text,
                                 std::string* error) {
  sim::Machine& m = session.machine();
  long number = 0;
  if (!value_of(session, text, &number, error)) return std::nullopt;
  // Cut to eight bits before any range check, so it may be used only after fits(0xFF), or as the
  // low half of DPTR: 1234h is stored as 12h in DPH and 34h in DPL.
  auto byte = static_cast<std::uint8_t>(number);
  // Negative values are refused, not wrapped: -1 does not stand for FFh.
  auto fits = [&](long limit) {
    if (number >= 0 && number <= limit) return true;
    *error = text + " does not fit " + name;
    return false;
  };
  std::string key = upper(name);
  if (reference >= PORT_PINS && reference < PORT_PINS + 4) {
    if (!fits(1)) return std::nullopt;
    int port = reference - PORT_PINS;
    // A pin's name has four characters with the bit last, as in P1.3; any other length gives -1
    // and is refused below.
    int bit = key.size() == 4 ? key[3] - '0' : -1;
    if (bit < 0 || bit > 7) {
      *error = name + " is not a pin";
      return std::nullopt;
    }
    // An outside level goes in through the history. This branch returns without state_edited(),
    // which would make the present the history's start.
    session.history().drive_pin(port, bit, static_cast<int>(number));
    Json list = port_pins(m, port);
    // The list begins with bit 7, so bit 3 is at index 4.
    return list[static_cast<std::size_t>(7 - bit)];
  }
  bool done = false;
  if (reference == SCOPE_REGISTERS) {
    if (key == "PC" || key == "DPTR") {
      if (!fits(0xFFFF)) return std::nullopt;
      if (key == "PC") m.s.pc = static_cast<std::uint16_t>(number);
      if (key == "DPTR") {
        m.poke_direct(sim::DPH, static_cast<std::uint8_t>(number >> 8));
        m.poke_direct(sim::DPL, byte);
      }
      done = true;
    } else if (key.size() == 2 && key[0] == 'R' && key[1] >= '0' && key[1] <= '7') {
      if (!fits(0xFF)) return std::nullopt;
      // The bank bits are left unshifted because, in place, they are already the address of the
      // bank's R0: PSW at 10h means bank 2, which starts at 10h in internal RAM, and R3 is at 13h.
      unsigned bank = m.psw() & sim::PSW_RS;
      m.s.iram[bank + static_cast<unsigned>(key[1] - '0')] = byte;
      done = true;
    } else {
      const struct {
        const char* name;
        std::uint8_t address;
      } bytes[] = {{"A", sim::ACC}, {"B", sim::B}, {"PSW", sim::PSW}, {"SP", sim::SP}};
      for (const auto& row : bytes)
        if (key == row.name) {
          if (!fits(0xFF)) return std::nullopt;
          m.poke_direct(row.address, byte);
          done = true;
        }
    }
  } else if (reference == PSW_FLAGS) {
    for (const Flag& flag : psw_flags)
      if (key == flag.name && key != "P") {
        if (!fits(1)) return std::nullopt;
        std::uint8_t psw = m.sfr(sim::PSW);
        // Changes just the one flag and keeps the others: clearing CY in 81h leaves 01h.
        m.poke_direct(sim::PSW, static_cast<std::uint8_t>(number ? psw | flag.mask : psw & ~flag.mask));
        done = true;
      }
  } else if (reference == SCOPE_SFRS) {
    for (const auto& [address, sfr] : names_of(m.chip()).bytes)
      if (key == sfr) {
        if (!fits(0xFF)) return std::nullopt;
        m.poke_direct(address, byte);
        done = true;
      }
  } else if (reference >= SFR_BITS && reference < SFR_BITS + 0x100) {
    auto address = static_cast<std::uint8_t>(reference - SFR_BITS);
    for (int bit = 0; bit < 8 && !done; ++bit) {
      auto found = names_of(m.chip()).bits.find(static_cast<std::uint8_t>(address + bit));
      std::string bit_name =
          found != names_of(m.chip()).bits.end() ? found->second : hex2(address) + "." + std::to_string(bit);
      if (key != bit_name) continue;
      if (!fits(1)) return std::nullopt;
      std::uint8_t old = address == sim::PSW ? m.sfr(sim::PSW) : m.sfr(address);
      auto mask = static_cast<std::uint8_t>(1u << bit);
      m.poke_direct(address, static_cast<std::uint8_t>(number ? old | mask : old & ~mask));
      done = true;
    }
  }
  // No branch matched, so nothing was written. The Ports, Timers, Serial port and Memory scopes
  // have no branch of their own and end here: TCON can be set under SFRs but not under Timers.
  if (!done) {
    *error = name + " cannot be set";
    return std::nullopt;
  }
  // Must follow the write, since the session takes the state as it now is for the start of its
  // history.
  session.state_edited();
  // Read back from the machine, so the client sees what the register now holds instead of the text
  // that was typed.
  for (const Json& item : variables(session, reference))
    if (item.value("name", "") == name) return item;
  // Reached for instance when the name was given in other letter case: the write ignores case,
  // while the search above does not.
  return Json{{"name", name}, {"value", text}, {"variablesReference", 0}};
}

std::optional<MemorySpace> memory_space(const std::string& reference) {
  static const MemorySpace spaces[] = {{"code", 0x10000}, {"data", 0x100}, {"sfr", 0x100}, {"xdata", 0x10000}};
  for (const MemorySpace& space : spaces)
    if (reference == space.reference) return space;
  return std::nullopt;
}

// Addresses in code and xdata wrap at 64 KB, so 10000h reads cell 0. The SFR space reads 0 below
// 80h, and internal RAM reads FFh beyond what the chip has. Any other reference is read as
// internal RAM, so callers should check it with memory_space() first.
std::uint8_t read_cell(const sim::Machine& m, const std::string& reference, std::uint32_t address) {
  if (reference == "code") return m.code()[address & 0xFFFF];
  if (reference == "xdata") return m.s.xram[address & 0xFFFF];
  if (reference == "sfr")
    return address >= 0x80 && address <= 0xFF ? m.peek_direct(static_cast<std::uint8_t>(address)) : 0;
  return address < m.ram_size() ? m.s.iram[address] : 0xFF;
}

// Writes to code, to an unknown space or outside the SFR and internal RAM ranges are dropped
// without notice. The session is not told of the change here, unlike in set_variable().
void write_cell(sim::Machine& m, const std::string& reference, std::uint32_t address, std::uint8_t value) {
  if (reference == "xdata") m.s.xram[address & 0xFFFF] = value;
  if (reference == "sfr" && address >= 0x80 && address <= 0xFF)
    m.poke_direct(static_cast<std::uint8_t>(address), value);
  if (reference == "data" && address < m.ram_size()) m.s.iram[address] = value;
}

}  // namespace dap
