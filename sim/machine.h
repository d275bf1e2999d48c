// One 8051 with its memories and on-chip peripherals. The CPU (cpu.cpp)
// reads and writes only through the memory interface below, so that the
// devices see their SFR accesses and the observers (breakpoints, traces, the
// page's board) see every access they asked for, without reaching into the CPU.
//
//   sim::Machine machine(sim::Chip::I8032);
//   machine.load(image);                 // object_loader.h
//   sim::Event event = machine.run(limit);
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/machine_state.h"
#include "sim/sfr_map.h"

namespace sim {

// Why a step or a run ended early.
enum class Event : std::uint8_t {
  NONE,              // the step was done, or the run reached its cycle limit
  UNDEFINED_OPCODE,  // A5h at the PC; the PC stays on it
  OUTSIDE_CODE,      // the PC is at an address no object record loaded
  POWER_DOWN,        // PCON.PD was set: only a reset goes on
  BREAKPOINT,        // the PC reached an address marked with set_breakpoint
  WATCH,             // an observer asked to stop (a data breakpoint)
  STACK_OVERFLOW,    // a push went past the internal RAM (SP wrapped past FFh or left 128 bytes)
  SELF_LOOP,         // a jump to itself with no interrupt enabled and the UART done: the usual end
};

// The memory spaces an access can be watched in.
enum class Space : std::uint8_t { DATA, SFR, XDATA, CODE };

// What the programs above the machine want to know as it runs. Every call is
// made only when asked for (see Machine), so an unobserved run pays nothing.
class Observer {
 public:
  virtual ~Observer() = default;
  // A port's pin levels changed (the latch or the outside drove them).
  virtual void pins_changed(int /*port*/, std::uint8_t /*old_pins*/, std::uint8_t /*pins*/, std::uint64_t /*cycle*/) {}
  // A watched address was read or written; return true to stop the run
  // after the instruction.
  virtual bool accessed(Space /*space*/, std::uint16_t /*address*/, bool /*write*/, std::uint8_t /*value*/) {
    return false;
  }
  // The UART finished sending a byte (TI set) or took one in (RI set).
  virtual void uart_sent(std::uint8_t /*byte*/, std::uint64_t /*cycle*/) {}
  virtual void uart_received(std::uint8_t /*byte*/, std::uint64_t /*cycle*/) {}
  // An instruction at `pc` completed (only with observe_instructions).
  virtual void retired(std::uint16_t /*pc*/, std::uint64_t /*cycle*/) {}
  // The hardware call of an interrupt routine, and the RETI that ends one.
  virtual void interrupt_entered(InterruptSource /*source*/, std::uint16_t /*return_address*/) {}
  virtual void interrupt_left(std::uint16_t /*return_address*/) {}
};

// A pin level that the outside applies from a given machine cycle on.
struct PinEvent {
  std::uint64_t cycle;
  std::uint8_t port;   // 0-3
  std::uint8_t bit;    // 0-7
  std::uint8_t level;  // 0 or 1
};

class Machine {
 public:
  explicit Machine(Chip chip = Chip::I8032, double crystal_hz = 12e6);

  [[nodiscard]] Chip chip() const { return chip_; }
  [[nodiscard]] double crystal() const { return crystal_hz_; }
  // Seconds of simulated time since reset.
  [[nodiscard]] double seconds() const { return static_cast<double>(s.cycles) * 12.0 / crystal_hz_; }

  // Code memory: the bytes and which addresses a record loaded. Loading
  // resets the machine.
  void load(const std::vector<std::uint8_t>& code, const std::vector<bool>& loaded);
  // Registers to their reset values, memories cleared, inputs rewound.
  void reset();

  // One instruction, one interrupt entry, or one cycle of idle.
  Event step();
  // Steps until an event or until `cycle_limit` machine cycles since reset.
  Event run(std::uint64_t cycle_limit);
  // The same for at most `max_steps` steps; `steps` receives how many ran.
  Event run_steps(std::uint64_t max_steps, std::uint64_t cycle_limit, std::uint64_t* steps);

  // ---- Inputs from the outside ----
  // Drives a pin now (0 or 1; 1 releases it to the latch).
  void drive_pin(int port, int bit, int level);
  // Pin levels applied when their cycle comes; sorted by cycle here.
  void schedule_pins(std::vector<PinEvent> events);
  // Bytes the UART receives, in order, as the program takes them.
  void add_uart_input(const std::uint8_t* bytes, std::size_t size);
  // Drops every byte given to the serial port so far, so that a reset of a
  // board does not receive again what was typed before it.
  void clear_uart_input();
  // Asked for more input when the receiver wants a byte and none is left;
  // it adds bytes with add_uart_input (it may wait for them) or returns false
  // at the input's end.
  using InputSource = bool (*)(Machine& machine, void* context);
  void set_input_source(InputSource source, void* context) {
    input_source_ = source;
    input_context_ = context;
  }
  // Whether a byte is there for the receiver, after asking the source.
  [[nodiscard]] bool uart_input_ready();

  // ---- Observation ----
  void set_observer(Observer* observer) { observer_ = observer; }
  void observe_instructions(bool on) { observe_retired_ = on; }
  void set_breakpoint(std::uint16_t address, bool on);
  [[nodiscard]] bool breakpoint(std::uint16_t address) const { return breakpoints_[address] != 0; }
  void watch(Space space, std::uint16_t address, bool on);

  // ---- State, without side effects on the machine ----
  MachineState s;
  [[nodiscard]] const std::vector<std::uint8_t>& code() const { return code_; }
  [[nodiscard]] bool loaded(std::uint16_t address) const { return loaded_[address] != 0; }
  [[nodiscard]] std::size_t ram_size() const { return ram_size_; }
  // A direct address as an instruction would read it (ports give their pins).
  [[nodiscard]] std::uint8_t peek_direct(std::uint8_t address) const;
  // A port's pin levels: latch and outside together.
  [[nodiscard]] std::uint8_t pins(int port) const {
    return static_cast<std::uint8_t>(s.sfr[port << 4] & s.pins_in[port]);
  }
  // The pins as the devices sample them during an instruction: a port write
  // reaches the pin only in the cycle after its instruction, the outside's
  // levels at once.
  [[nodiscard]] std::uint8_t sampled_pins(int port) const {
    return static_cast<std::uint8_t>(sampled_latches_[port] & s.pins_in[port]);
  }
  [[nodiscard]] std::uint8_t psw() const;
  [[nodiscard]] std::uint8_t acc() const { return s.sfr[ACC - 0x80]; }
  [[nodiscard]] std::uint16_t dptr() const {
    return static_cast<std::uint16_t>(s.sfr[DPH - 0x80] << 8 | s.sfr[DPL - 0x80]);
  }
  // Writes as a debugger does: a port's latch, SBUF's receive side, PSW whole.
  void poke_direct(std::uint8_t address, std::uint8_t value);
  [[nodiscard]] const std::vector<std::uint8_t>& uart_input() const { return uart_input_; }
  [[nodiscard]] const std::vector<PinEvent>& pin_schedule() const { return pin_schedule_; }

  // ---- The memory interface of the CPU and the devices ----
  [[nodiscard]] std::uint8_t& sfr(std::uint8_t address) { return s.sfr[address - 0x80]; }
  [[nodiscard]] std::uint8_t sfr(std::uint8_t address) const { return s.sfr[address - 0x80]; }
  [[nodiscard]] std::uint8_t fetch() { return code_[s.pc++]; }
  [[nodiscard]] std::uint8_t reg(int n) const { return s.iram[(s.sfr[PSW - 0x80] & PSW_RS) + n]; }
  void set_reg(int n, std::uint8_t value) {
    std::uint8_t address = static_cast<std::uint8_t>((s.sfr[PSW - 0x80] & PSW_RS) + n);
    s.iram[address] = value;
    if (any_watch_) report_access(Space::DATA, address, true, value);
  }
  // An SFR the instruction changes without naming its address (A, B, PSW,
  // SP, DPTR); only the watches see it.
  void set_sfr(std::uint8_t address, std::uint8_t value) {
    s.sfr[address - 0x80] = value;
    if (any_watch_) report_access(Space::SFR, address, true, value);
  }
  // `latch`: a read-modify-write instruction reads a port's latch, not its pins.
  [[nodiscard]] std::uint8_t read_direct(std::uint8_t address, bool latch = false);
  void write_direct(std::uint8_t address, std::uint8_t value);
  [[nodiscard]] std::uint8_t read_indirect(std::uint8_t address);
  void write_indirect(std::uint8_t address, std::uint8_t value);
  [[nodiscard]] bool read_bit(std::uint8_t bit, bool latch = false);
  void write_bit(std::uint8_t bit, bool value);
  [[nodiscard]] std::uint8_t read_xram(std::uint16_t address);
  void write_xram(std::uint16_t address, std::uint8_t value);
  [[nodiscard]] std::uint8_t read_code(std::uint16_t address);
  // `mark` tells what pushed the byte (MachineState::stack_marks).
  void push(std::uint8_t value, StackMark mark = MARK_DATA);
  [[nodiscard]] std::uint8_t pop();
  // RETI: the interrupt controller ends the running level.
  void return_from_interrupt();
  // The pins of a port as they are now, with a change reported.
  void port_written(int port, std::uint8_t old_pins);

  // For devices that report to the observer.
  [[nodiscard]] Observer* observer() const { return observer_; }
  // The devices count the first `cycles` of the instruction in progress
  // before it goes on (JB and JNB test their bit in their second cycle).
  void spend_cycles(int cycles);

 private:
  void apply_pin_events();
  // `ends`: the cycles end the instruction, so the last one raises no
  // request for its poll.
  void advance(int cycles, bool ends = true);
  void tick_devices(int cycles, bool ends);
  [[nodiscard]] bool quiet(int cycles, bool timers, bool uart) const;
  void skip(int cycles, bool timers, bool uart, bool ends);
  Event step_once();
  // Something the devices depend on may have changed: the next advance
  // checks again whether they only count.
  void devices_changed() { quiet_until_ = 0; }
  bool watched(Space space, std::uint16_t address) const;
  void report_access(Space space, std::uint16_t address, bool write, std::uint8_t value);
  [[nodiscard]] bool at_rest() const;

  Chip chip_;
  double crystal_hz_;
  std::size_t ram_size_;
  bool timer2_;
  std::vector<std::uint8_t> code_;
  std::vector<std::uint8_t> loaded_;  // 1 where a record loaded code (a byte each: the step reads it)
  std::vector<std::uint8_t> breakpoints_;
  std::vector<std::uint8_t> watches_[4];  // one bit per address of each Space
  bool any_watch_ = false;
  bool stop_requested_ = false;
  bool stack_overflow_ = false;
  std::uint8_t sampled_latches_[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // the port latches before the instruction in progress
  bool polling_ = false;                                        // this step ends with an interrupt poll
  std::uint8_t raised_ = 0;  // requests the devices raised before the step's last cycle
  int spent_ = 0;            // cycles of the instruction in progress already counted
  // Up to this cycle the devices only count (see advance): the timers of
  // quiet_timers_ (Timers::counting) and quiet_ticks_ baud ticks a cycle.
  // Meanwhile IE and the request flags stay as they were then.
  std::uint64_t quiet_until_ = 0;
  std::uint8_t quiet_timers_ = 0;
  int quiet_ticks_ = 0;
  bool quiet_enabled_ = false;
  std::uint8_t quiet_requests_ = 0;
  Observer* observer_ = nullptr;
  bool observe_retired_ = false;
  std::vector<std::uint8_t> uart_input_;
  InputSource input_source_ = nullptr;
  void* input_context_ = nullptr;
  std::vector<PinEvent> pin_schedule_;
  friend class History;
  friend class Uart;
  friend class Timers;
  friend class InterruptController;
};

}  // namespace sim
