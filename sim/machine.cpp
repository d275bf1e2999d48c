#include "sim/machine.h"

#include <algorithm>
#include <iterator>

#include "sim/cpu.h"
#include "sim/interrupts.h"
#include "sim/timers.h"
#include "sim/uart.h"

namespace sim {

namespace {

constexpr std::uint8_t PORT_ADDRESSES[4] = {P0, P1, P2, P3};
constexpr std::uint8_t BIT_AREA = 0x20;  // bit addresses 00h-7Fh live in 20h-2Fh
constexpr std::uint8_t FIRST_SFR = 0x80;
constexpr std::uint8_t SJMP = 0x80, LJMP = 0x02, AJMP = 0x01;  // the jumps that can target themselves
// The CPU's own registers among the SFRs: no device reads them.
constexpr std::uint8_t CPU_REGISTERS[] = {ACC, B, PSW, SP, DPL, DPH};

bool cpu_register(std::uint8_t address) {
  return std::find(std::begin(CPU_REGISTERS), std::end(CPU_REGISTERS), address) != std::end(CPU_REGISTERS);
}

std::size_t space_size(Space space) {
  switch (space) {
    case Space::DATA: return 256;
    case Space::SFR: return 256;
    default: return 0x10000;
  }
}

bool parity(std::uint8_t value) {
  value = static_cast<std::uint8_t>(value ^ value >> 4);
  value = static_cast<std::uint8_t>(value ^ value >> 2);
  value = static_cast<std::uint8_t>(value ^ value >> 1);
  return value & 1;
}

int port_of(std::uint8_t address) {
  for (int port = 0; port < 4; ++port)
    if (PORT_ADDRESSES[port] == address) return port;
  return -1;
}

}  // namespace

Machine::Machine(Chip chip, double crystal_hz)
    : chip_(chip),
      crystal_hz_(crystal_hz),
      ram_size_(internal_ram_size(chip)),
      timer2_(has_timer2(chip)),
      code_(CODE_SIZE, 0),
      loaded_(CODE_SIZE, 0),
      breakpoints_(CODE_SIZE, 0) {
  for (std::size_t space = 0; space < 4; ++space) watches_[space].assign(space_size(static_cast<Space>(space)) / 8, 0);
  reset();
}

void Machine::load(const std::vector<std::uint8_t>& code, const std::vector<bool>& loaded) {
  code_ = code;
  code_.resize(CODE_SIZE, 0);
  loaded_.assign(loaded.begin(), loaded.end());
  loaded_.resize(CODE_SIZE, 0);
  // A byte no record gave reads FFh, as erased EPROM and flash do (MOVC).
  for (std::size_t address = 0; address < CODE_SIZE; ++address)
    if (!loaded_[address]) code_[address] = 0xFF;
  reset();
}

void Machine::reset() {
  s = MachineState{};
  std::size_t count = 0;
  const ResetValue* values = reset_values(chip_, &count);
  for (std::size_t i = 0; i < count; ++i) s.sfr[values[i].address - FIRST_SFR] = values[i].value;
  stop_requested_ = false;
  devices_changed();
}

// ---- Inputs ----

void Machine::drive_pin(int port, int bit, int level) {
  std::uint8_t old_pins = pins(port);
  auto mask = static_cast<std::uint8_t>(1u << bit);
  s.pins_in[port] = static_cast<std::uint8_t>(level ? s.pins_in[port] | mask : s.pins_in[port] & ~mask);
  port_written(port, old_pins);
  devices_changed();
}

void Machine::schedule_pins(std::vector<PinEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const PinEvent& a, const PinEvent& b) { return a.cycle < b.cycle; });
  pin_schedule_ = std::move(events);
  s.pin_position = 0;
  devices_changed();
}

void Machine::clear_uart_input() {
  uart_input_.clear();
  s.uart.input_position = 0;
}

void Machine::add_uart_input(const std::uint8_t* bytes, std::size_t size) {
  uart_input_.insert(uart_input_.end(), bytes, bytes + size);
}

bool Machine::uart_input_ready() {
  if (s.uart.input_position < uart_input_.size()) return true;
  if (!input_source_ || !input_source_(*this, input_context_)) {
    input_source_ = nullptr;  // the input has ended
    return false;
  }
  return s.uart.input_position < uart_input_.size();
}

void Machine::apply_pin_events() {
  while (s.pin_position < pin_schedule_.size() && pin_schedule_[s.pin_position].cycle <= s.cycles) {
    const PinEvent& event = pin_schedule_[s.pin_position++];
    drive_pin(event.port, event.bit, event.level);
  }
}

// ---- Observation ----

void Machine::set_breakpoint(std::uint16_t address, bool on) { breakpoints_[address] = on ? 1 : 0; }

void Machine::watch(Space space, std::uint16_t address, bool on) {
  std::vector<std::uint8_t>& bits = watches_[static_cast<std::size_t>(space)];
  if (address / 8u >= bits.size()) return;
  auto mask = static_cast<std::uint8_t>(1u << (address & 7));
  bits[address / 8u] = static_cast<std::uint8_t>(on ? bits[address / 8u] | mask : bits[address / 8u] & ~mask);
  any_watch_ = false;
  for (const std::vector<std::uint8_t>& space_bits : watches_)
    any_watch_ = any_watch_ || std::any_of(space_bits.begin(), space_bits.end(), [](std::uint8_t b) { return b != 0; });
}

bool Machine::watched(Space space, std::uint16_t address) const {
  const std::vector<std::uint8_t>& bits = watches_[static_cast<std::size_t>(space)];
  return (bits[address / 8u] >> (address & 7)) & 1;
}

void Machine::report_access(Space space, std::uint16_t address, bool write, std::uint8_t value) {
  if (!observer_ || !watched(space, address)) return;
  if (observer_->accessed(space, address, write, value)) stop_requested_ = true;
  devices_changed();  // the observer may have changed the machine
}

// ---- Memory interface ----

std::uint8_t Machine::psw() const {
  std::uint8_t value = s.sfr[PSW - FIRST_SFR] & static_cast<std::uint8_t>(~PSW_P);
  return static_cast<std::uint8_t>(value | (parity(acc()) ? PSW_P : 0));
}

std::uint8_t Machine::peek_direct(std::uint8_t address) const {
  if (address < FIRST_SFR) return s.iram[address];
  switch (address) {
    case P0: return pins(0);
    case P1: return pins(1);
    case P2: return pins(2);
    case P3: return pins(3);
    case SBUF: return s.uart.receive_buffer;
    case PSW: return psw();
    default: return sfr(address);
  }
}

std::uint8_t Machine::read_direct(std::uint8_t address, bool latch) {
  std::uint8_t value = latch && address >= FIRST_SFR ? sfr(address) : peek_direct(address);
  if (latch && address == PSW) value = psw();
  if (any_watch_) report_access(address < FIRST_SFR ? Space::DATA : Space::SFR, address, false, value);
  return value;
}

void Machine::write_direct(std::uint8_t address, std::uint8_t value) {
  if (address < FIRST_SFR) {
    s.iram[address] = value;
    if (any_watch_) report_access(Space::DATA, address, true, value);
    return;
  }
  int port = port_of(address);
  std::uint8_t old_pins = port >= 0 ? pins(port) : 0;
  switch (address) {
    case SBUF: Uart::transmit(*this, value); break;
    case IE:
    case IP:
      sfr(address) = value;
      s.interrupts.block_next = 1;
      break;
    case PCON:
      sfr(address) = value;
      if (value & PCON_PD)
        s.interrupts.powered_down = 1;
      else if (value & PCON_IDL)
        s.interrupts.idle = 1;
      break;
    default: sfr(address) = value; break;
  }
  if (port >= 0) port_written(port, old_pins);
  if (any_watch_) report_access(Space::SFR, address, true, value);
  if (!cpu_register(address)) devices_changed();
}

void Machine::poke_direct(std::uint8_t address, std::uint8_t value) {
  if (address < FIRST_SFR) {
    s.iram[address] = value;
    return;
  }
  if (address == SBUF) {
    s.uart.receive_buffer = value;
    return;
  }
  int port = port_of(address);
  std::uint8_t old_pins = port >= 0 ? pins(port) : 0;
  sfr(address) = value;
  if (port >= 0) port_written(port, old_pins);
  devices_changed();
}

// Indirect addresses above the chip's internal RAM read FFh and take no
// writes (the 8031 has 128 bytes).
std::uint8_t Machine::read_indirect(std::uint8_t address) {
  std::uint8_t value = address < ram_size_ ? s.iram[address] : 0xFF;
  if (any_watch_) report_access(Space::DATA, address, false, value);
  return value;
}

void Machine::write_indirect(std::uint8_t address, std::uint8_t value) {
  if (address < ram_size_) s.iram[address] = value;
  if (any_watch_) report_access(Space::DATA, address, true, value);
}

bool Machine::read_bit(std::uint8_t bit, bool latch) {
  std::uint8_t value = bit < FIRST_SFR ? read_direct(static_cast<std::uint8_t>(BIT_AREA + (bit >> 3)))
                                       : read_direct(static_cast<std::uint8_t>(bit & 0xF8), latch);
  return (value >> (bit & 7)) & 1;
}

// A bit write reads the byte's latch and writes the byte back.
void Machine::write_bit(std::uint8_t bit, bool value) {
  auto address = static_cast<std::uint8_t>(bit < FIRST_SFR ? BIT_AREA + (bit >> 3) : bit & 0xF8);
  std::uint8_t old = address < FIRST_SFR ? s.iram[address] : (address == PSW ? psw() : sfr(address));
  auto mask = static_cast<std::uint8_t>(1u << (bit & 7));
  write_direct(address, static_cast<std::uint8_t>(value ? old | mask : old & ~mask));
}

std::uint8_t Machine::read_xram(std::uint16_t address) {
  std::uint8_t value = s.xram[address];
  if (any_watch_) report_access(Space::XDATA, address, false, value);
  return value;
}

void Machine::write_xram(std::uint16_t address, std::uint8_t value) {
  s.xram[address] = value;
  if (any_watch_) report_access(Space::XDATA, address, true, value);
}

std::uint8_t Machine::read_code(std::uint16_t address) {
  std::uint8_t value = code_[address];
  if (any_watch_) report_access(Space::CODE, address, false, value);
  return value;
}

void Machine::push(std::uint8_t value, StackMark mark) {
  auto sp = static_cast<std::uint8_t>(sfr(SP) + 1);
  if (sp == 0 || sp >= ram_size_) stack_overflow_ = true;
  set_sfr(SP, sp);
  write_indirect(sp, value);
  s.stack_marks[sp] = mark;
}

std::uint8_t Machine::pop() {
  std::uint8_t sp = sfr(SP);
  std::uint8_t value = read_indirect(sp);
  set_sfr(SP, static_cast<std::uint8_t>(sp - 1));
  return value;
}

void Machine::return_from_interrupt() {
  InterruptController::leave(*this);
  if (observer_) {
    observer_->interrupt_left(s.pc);
    devices_changed();
  }
}

void Machine::port_written(int port, std::uint8_t old_pins) {
  std::uint8_t now = pins(port);
  if (now != old_pins && observer_) {
    observer_->pins_changed(port, old_pins, now, s.cycles);
    devices_changed();
  }
}

// ---- Running ----

// The devices count the instruction's cycles after it ran. Requests that the
// devices raise before the last of them count for this instruction's poll.
void Machine::advance(int cycles, bool ends) {
  if (s.cycles + static_cast<std::uint64_t>(cycles) <= quiet_until_) {
    // Nothing has changed since the devices were found quiet.
    s.cycles += static_cast<std::uint64_t>(cycles);
    if (quiet_timers_) Timers::count(*this, quiet_timers_, static_cast<std::uint32_t>(cycles));
    if (quiet_ticks_) Uart::skip(*this, static_cast<std::uint64_t>(cycles) * static_cast<std::uint64_t>(quiet_ticks_));
    return;
  }
  tick_devices(cycles, ends);
}

void Machine::spend_cycles(int cycles) {
  advance(cycles, false);
  spent_ += cycles;
}

void Machine::tick_devices(int cycles, bool ends) {
  bool timers = Timers::active(*this, timer2_);
  bool uart = Uart::active(*this);
  if (quiet(cycles, timers, uart)) {
    skip(cycles, timers, uart, ends);
    // They stay quiet until a timer overflows or a pin event comes, unless
    // the program or the outside changes them first (devices_changed).
    quiet_until_ = timers ? s.cycles + Timers::quiet_cycles(*this, timer2_) : UINT64_MAX;
    if (s.pin_position < pin_schedule_.size())
      quiet_until_ = std::min(quiet_until_, pin_schedule_[s.pin_position].cycle - 1);
    quiet_timers_ = timers ? Timers::counting(*this) : 0;
    quiet_ticks_ = uart || timers ? Uart::quiet_ticks(*this) : 0;
    quiet_enabled_ = InterruptController::enabled(*this);
    quiet_requests_ = InterruptController::requests(*this);
    return;
  }
  for (int i = 0; i < cycles; ++i) {
    // Pins the outside drives from this cycle on count in its samples.
    if (s.pin_position < pin_schedule_.size()) apply_pin_events();
    ++s.cycles;
    std::uint8_t before = polling_ ? InterruptController::requests(*this) : 0;
    InterruptController::sample_pins(*this);
    Overflows overflows = timers ? Timers::tick(*this, timer2_) : Overflows{};
    if (uart || timers) Uart::tick(*this, overflows);
    if (polling_ && (i + 1 < cycles || !ends))
      raised_ = static_cast<std::uint8_t>(raised_ | (InterruptController::requests(*this) & ~before));
  }
  // Idle timers still sample their pins, so that starting one later sees
  // no edge that happened before.
  if (!timers) Timers::sample(*this, true);
}

// Whether the devices would only count during the next `cycles`: no pin
// event, no overflow, nothing for the UART to do. Then the INT0/INT1
// samples and the counter inputs change in the first cycle at most.
bool Machine::quiet(int cycles, bool timers, bool uart) const {
  auto end = s.cycles + static_cast<std::uint64_t>(cycles);
  if (s.pin_position < pin_schedule_.size() && pin_schedule_[s.pin_position].cycle <= end) return false;
  if ((uart || timers) && !Uart::quiet(*this)) return false;
  return !timers || Timers::quiet_cycles(*this, timer2_) >= static_cast<std::uint32_t>(cycles);
}

// The cycles of a quiet stretch at once, with the same effects as ticking
// them one by one.
void Machine::skip(int cycles, bool timers, bool uart, bool ends) {
  std::uint8_t before = polling_ ? InterruptController::requests(*this) : 0;
  InterruptController::sample_pins(*this);
  if (polling_ && (cycles > 1 || !ends))
    raised_ = static_cast<std::uint8_t>(raised_ | (InterruptController::requests(*this) & ~before));
  auto count = static_cast<std::uint32_t>(cycles);
  s.cycles += count;
  if (timers) Timers::skip(*this, count, timer2_);
  if (uart || timers) Uart::skip(*this, count * static_cast<std::uint64_t>(Uart::quiet_ticks(*this)));
  if (!timers) Timers::sample(*this, true);
}

// Only a jump can land on itself; with no interrupt enabled and nothing
// left to send, the program can never leave it.
bool Machine::at_rest() const {
  if (InterruptController::enabled(*this) || s.uart.transmit_rollovers) return false;
  std::uint8_t opcode = code_[s.pc];
  return opcode == SJMP || opcode == LJMP || (opcode & 0x1F) == AJMP;
}

// The state may have been changed from outside since the last call.
Event Machine::step() {
  devices_changed();
  return step_once();
}

Event Machine::step_once() {
  if (s.interrupts.powered_down) return Event::POWER_DOWN;
  if (s.pin_position < pin_schedule_.size()) apply_pin_events();
  bool quiet = s.cycles < quiet_until_;
  polling_ = quiet ? quiet_enabled_ : InterruptController::enabled(*this);
  std::uint8_t sampled = !polling_ ? 0 : quiet ? quiet_requests_ : InterruptController::requests(*this);
  raised_ = 0;
  for (int port = 0; port < 4; ++port) sampled_latches_[port] = s.sfr[port << 4];
  s.uart.transmit_written = 0;
  if (s.interrupts.idle) {
    advance(1);
  } else {
    std::uint16_t pc = s.pc;
    if (!loaded_[pc]) return Event::OUTSIDE_CODE;
    spent_ = 0;
    int cycles = execute(*this);
    if (cycles == 0) return Event::UNDEFINED_OPCODE;
    ++s.instructions;
    advance(cycles - spent_);
    // A port written now reaches the samplers from the next cycle on: the
    // quiet stretch found with the old latches ends here.
    for (int port = 0; port < 4; ++port)
      if (s.sfr[port << 4] != sampled_latches_[port]) devices_changed();
    if (observe_retired_ && observer_) {
      observer_->retired(pc, s.cycles);
      devices_changed();
    }
    if (s.pc == pc && at_rest()) return Event::SELF_LOOP;
  }
  // Without a request sampled, the poll would only end the blocking.
  auto pending = static_cast<std::uint8_t>(sampled | raised_);
  bool poll = polling_ && pending;
  polling_ = false;
  if (poll)
    InterruptController::poll(*this, pending);
  else
    s.interrupts.block_next = 0;
  if (stack_overflow_) {
    stack_overflow_ = false;
    return Event::STACK_OVERFLOW;
  }
  if (stop_requested_) {
    stop_requested_ = false;
    return Event::WATCH;
  }
  return s.interrupts.powered_down ? Event::POWER_DOWN : Event::NONE;
}

Event Machine::run(std::uint64_t cycle_limit) {
  std::uint64_t steps = 0;
  return run_steps(UINT64_MAX, cycle_limit, &steps);
}

Event Machine::run_steps(std::uint64_t max_steps, std::uint64_t cycle_limit, std::uint64_t* steps) {
  devices_changed();
  std::uint64_t done = 0;
  Event event = Event::NONE;
  while (done < max_steps && s.cycles < cycle_limit) {
    event = step_once();
    ++done;
    if (event != Event::NONE) break;
    if (breakpoints_[s.pc]) {
      event = Event::BREAKPOINT;
      break;
    }
  }
  *steps = done;
  return event;
}

}  // namespace sim
