// The simulator for JavaScript: C functions over one sim::Machine per
// handle, with its history (step back), the page's breakpoints, a step over
// and a continue that run in slices, the pin changes and the UART's bytes
// recorded for the page, and the VCD file korvax-run would write. Counts of
// cycles and instructions pass as doubles (exact up to 2^53); memories are
// read in place through the module's heap.
//
//   const sim = await createSimulator();
//   const machine = sim._sim_create(1, 12e6);  // chip: sim::Chip, the 8032
//   sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, text]);  // '' or a message
//   sim._sim_run(machine, 1e6);                // an Event: 0 when the cycles ran
//   sim.HEAPU8.subarray(sim._sim_iram(machine), sim._sim_iram(machine) + 256);
//
// The page's run: sim_start(machine, MODE_CONTINUE or MODE_OVER), then
// sim_slice(machine, cycles) until it returns something else than
// SLICE_GOES_ON; sim_step and sim_step_back move one step.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dap/chip_names.h"
#include "sim/cpu.h"
#include "sim/history.h"
#include "sim/machine.h"
#include "sim/object_loader.h"
#include "sim/vcd_writer.h"

namespace {

constexpr std::uint64_t INSTRUCTION_SLICE = 1u << 20;  // cycles per run() while counting instructions
constexpr std::size_t MAX_PIN_CHANGES = 1u << 20;      // recorded pin changes; later ones are not kept
constexpr std::uint8_t LCALL = 0x12, ACALL = 0x11, ACALL_MASK = 0x1F;

enum Mode { MODE_STOPPED, MODE_CONTINUE, MODE_OVER };
// What sim_slice returns besides a sim::Event.
constexpr int SLICE_GOES_ON = -1;  // the slice's cycles ran, the mode goes on
constexpr int SLICE_STEPPED = 100;  // the step over reached the next instruction

int interrupt_levels(const sim::Machine& machine) {
  std::uint8_t active = machine.s.interrupts.active;
  return (active & 1) + ((active >> 1) & 1);
}

// A machine, its history, and what the page reads of its run.
struct Handle : sim::Observer {
  Handle(sim::Chip chip, double crystal) : machine(chip, crystal), history(machine) {
    machine.set_observer(this);
    restart();
  }

  // The present becomes the start of everything recorded.
  void restart() {
    history.clear();
    pin_changes.clear();
    pins_low_water = 0;
    trace_full = false;
    output.clear();
    output_frontier = 0;
    mode = MODE_STOPPED;
    for (int port = 0; port < 4; ++port) start_pins[port] = machine.pins(port);
  }

  // After going back: the pin changes of the steps undone are forgotten (the
  // steps run again report them again); the UART's bytes are not sent twice.
  void went_back() {
    while (!pin_changes.empty() && pin_changes[pin_changes.size() - 2] > static_cast<double>(machine.s.cycles))
      pin_changes.resize(pin_changes.size() - 2);
    if (pin_changes.size() / 2 < pins_low_water) pins_low_water = pin_changes.size() / 2;
  }

  void pins_changed(int port, std::uint8_t, std::uint8_t pins, std::uint64_t cycle) override {
    if (pin_changes.size() / 2 >= MAX_PIN_CHANGES) {
      trace_full = true;
      return;
    }
    pin_changes.push_back(static_cast<double>(cycle));
    pin_changes.push_back(port << 8 | pins);
  }
  void uart_sent(std::uint8_t byte, std::uint64_t) override {
    if (history.position() >= output_frontier) output += static_cast<char>(byte);
  }

  // Ends a run mode: the step over's own breakpoint goes.
  int stop(int reason) {
    if (mode == MODE_OVER && !user_breakpoints[target_pc]) machine.set_breakpoint(target_pc, false);
    mode = MODE_STOPPED;
    output_frontier = std::max(output_frontier, history.position());
    return reason;
  }

  [[nodiscard]] bool at_target() const {
    return machine.s.pc == target_pc && machine.sfr(sim::SP) == target_sp && interrupt_levels(machine) == target_levels;
  }

  // The step over goes on to `pc` with SP at `sp` and the present levels.
  void aim_at(std::uint16_t pc, std::uint8_t sp) {
    target_pc = pc;
    target_sp = sp;
    machine.set_breakpoint(target_pc, true);
  }

  int slice(std::uint64_t cycles) {
    if (mode == MODE_STOPPED) return SLICE_STEPPED;
    std::uint64_t limit = machine.s.cycles + cycles;
    if (mode == MODE_OVER && first) {
      first = false;
      // Not a call: one step, unless an interrupt routine was entered,
      // which is stepped over to where it returns.
      int levels = interrupt_levels(machine);
      sim::Event event = history.step();
      if (event != sim::Event::NONE) return stop(static_cast<int>(event));
      if (interrupt_levels(machine) <= levels) return stop(SLICE_STEPPED);
      std::uint8_t sp = machine.sfr(sim::SP);
      aim_at(static_cast<std::uint16_t>(machine.s.iram[sp] << 8 | machine.s.iram[static_cast<std::uint8_t>(sp - 1)]),
             static_cast<std::uint8_t>(sp - 2));
    }
    while (machine.s.cycles < limit) {
      sim::Event event = history.run(limit);
      output_frontier = std::max(output_frontier, history.position());
      if (event == sim::Event::NONE) break;
      if (event != sim::Event::BREAKPOINT) return stop(static_cast<int>(event));
      if (mode == MODE_OVER && at_target()) return stop(SLICE_STEPPED);
      if (user_breakpoints[machine.s.pc]) return stop(static_cast<int>(event));
      // The step over's breakpoint reached at another depth (a recursion): on.
    }
    return SLICE_GOES_ON;
  }

  void start(int new_mode) {
    if (mode != MODE_STOPPED) stop(0);
    mode = new_mode == MODE_OVER ? MODE_OVER : MODE_CONTINUE;
    first = false;
    if (mode != MODE_OVER) return;
    std::uint8_t opcode = machine.code()[machine.s.pc];
    target_levels = interrupt_levels(machine);
    if (opcode == LCALL || (opcode & ACALL_MASK) == ACALL)
      aim_at(static_cast<std::uint16_t>(machine.s.pc + sim::opcode_bytes(opcode)), machine.sfr(sim::SP));
    else
      first = true;
  }

  sim::Machine machine;
  sim::History history;
  std::string error;
  std::string text;  // the last string handed out
  std::vector<std::uint8_t> user_breakpoints = std::vector<std::uint8_t>(0x10000);
  int mode = MODE_STOPPED;
  bool first = false;  // a step over that does not begin on a call has its first step to take
  std::uint16_t target_pc = 0;
  std::uint8_t target_sp = 0;
  int target_levels = 0;
  // Pin changes as pairs of doubles: the machine cycle, then port << 8 | pins.
  std::vector<double> pin_changes;
  std::size_t pins_low_water = 0;  // changes unchanged since the page last read them
  bool trace_full = false;
  std::uint8_t start_pins[4] = {};
  std::string output;                  // UART bytes not yet taken
  std::uint64_t output_frontier = 0;   // steps up to here have sent their bytes
  std::uint8_t peeked[128] = {};
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Handle* sim_create(int chip, double crystal_hz) {
  if (chip < 0 || chip > static_cast<int>(sim::Chip::C80537)) return nullptr;
  return new Handle(static_cast<sim::Chip>(chip), crystal_hz > 0 ? crystal_hz : 12e6);
}

EMSCRIPTEN_KEEPALIVE void sim_destroy(Handle* handle) { delete handle; }

// The machine itself, for the other C functions linked into this module.
EMSCRIPTEN_KEEPALIVE sim::Machine* sim_machine(Handle* handle) { return &handle->machine; }

// The chip of an assembler option word ("-80535"), -1 for none.
EMSCRIPTEN_KEEPALIVE int sim_chip_of_option(const char* option) {
  sim::Chip chip;
  return sim::chip_of_option(option, &chip) ? static_cast<int>(chip) : -1;
}

// The chip's byte registers as the assembler names them, "address name"
// lines in address order.
EMSCRIPTEN_KEEPALIVE const char* sim_sfr_names(Handle* handle) {
  handle->text.clear();
  for (const auto& [address, name] : dap::chip_names(handle->machine.chip()).bytes)
    handle->text += std::to_string(address) + ' ' + name + '\n';
  return handle->text.c_str();
}

// Loads an Intel HEX object file and resets; null when it loaded, else the
// loader's message ("line 3: ...").
EMSCRIPTEN_KEEPALIVE const char* sim_load_hex(Handle* handle, const char* text) {
  sim::CodeImage image;
  if (!sim::read_intel_hex(text, image, handle->error)) return handle->error.c_str();
  handle->machine.load(image.bytes, image.loaded);
  handle->restart();
  return nullptr;
}

// Loads `size` bytes of code from address 0 and resets.
EMSCRIPTEN_KEEPALIVE void sim_load_code(Handle* handle, const std::uint8_t* bytes, int size) {
  sim::CodeImage image;
  for (int i = 0; i < size && i < static_cast<int>(sim::CODE_SIZE); ++i) {
    image.bytes[static_cast<std::size_t>(i)] = bytes[i];
    image.loaded[static_cast<std::size_t>(i)] = true;
  }
  handle->machine.load(image.bytes, image.loaded);
  handle->restart();
}

// A reset of the board: what was typed before it is not received again.
EMSCRIPTEN_KEEPALIVE void sim_reset(Handle* handle) {
  handle->machine.reset();
  handle->machine.clear_uart_input();
  handle->restart();
}

// One step, recorded in the history.
EMSCRIPTEN_KEEPALIVE int sim_step(Handle* handle) {
  if (handle->mode != MODE_STOPPED) handle->stop(0);
  int event = static_cast<int>(handle->history.step());
  handle->output_frontier = std::max(handle->output_frontier, handle->history.position());
  return event;
}

// One step back; 0 when the history holds no earlier step.
EMSCRIPTEN_KEEPALIVE int sim_step_back(Handle* handle) {
  if (handle->mode != MODE_STOPPED) handle->stop(0);
  if (!handle->history.step_back()) return 0;
  handle->went_back();
  return 1;
}

// Steps recorded since the start, and the earliest that step back reaches.
EMSCRIPTEN_KEEPALIVE double sim_history_position(const Handle* handle) {
  return static_cast<double>(handle->history.position());
}
EMSCRIPTEN_KEEPALIVE double sim_history_earliest(const Handle* handle) {
  return static_cast<double>(handle->history.earliest());
}

EMSCRIPTEN_KEEPALIVE void sim_set_breakpoint(Handle* handle, int address, int on) {
  auto at = static_cast<std::uint16_t>(address);
  handle->user_breakpoints[at] = on ? 1 : 0;
  if (on || handle->mode != MODE_OVER || at != handle->target_pc) handle->machine.set_breakpoint(at, on != 0);
}

EMSCRIPTEN_KEEPALIVE void sim_clear_breakpoints(Handle* handle) {
  for (int address = 0; address < 0x10000; ++address)
    if (handle->user_breakpoints[static_cast<std::size_t>(address)]) sim_set_breakpoint(handle, address, 0);
}

// MODE_CONTINUE (1): on to a breakpoint or an event; MODE_OVER (2): to the
// instruction after this one, over calls and interrupt routines.
EMSCRIPTEN_KEEPALIVE void sim_start(Handle* handle, int mode) { handle->start(mode); }

// Up to `cycles` machine cycles of the mode begun: SLICE_GOES_ON (-1),
// SLICE_STEPPED (100) when the step over is done, or the sim::Event that
// stopped it (BREAKPOINT at a breakpoint).
EMSCRIPTEN_KEEPALIVE int sim_slice(Handle* handle, double cycles) {
  return handle->slice(static_cast<std::uint64_t>(cycles < 1 ? 1 : cycles));
}

// Ends the mode (a pause).
EMSCRIPTEN_KEEPALIVE void sim_pause(Handle* handle) {
  if (handle->mode != MODE_STOPPED) handle->stop(0);
}

// Runs `cycles` machine cycles more, or to an event.
EMSCRIPTEN_KEEPALIVE int sim_run(Handle* handle, double cycles) {
  sim::Machine& machine = handle->machine;
  return static_cast<int>(machine.run(machine.s.cycles + static_cast<std::uint64_t>(cycles)));
}

// Runs until `instructions` more have retired (to the end of a slice of
// cycles past them), or to an event: the benchmark's loop.
EMSCRIPTEN_KEEPALIVE int sim_run_instructions(Handle* handle, double instructions) {
  sim::Machine& machine = handle->machine;
  std::uint64_t end = machine.s.instructions + static_cast<std::uint64_t>(instructions);
  while (machine.s.instructions < end) {
    sim::Event event = machine.run(machine.s.cycles + INSTRUCTION_SLICE);
    if (event != sim::Event::NONE) return static_cast<int>(event);
  }
  return static_cast<int>(sim::Event::NONE);
}

EMSCRIPTEN_KEEPALIVE double sim_cycles(const Handle* handle) { return static_cast<double>(handle->machine.s.cycles); }
EMSCRIPTEN_KEEPALIVE double sim_instructions(const Handle* handle) {
  return static_cast<double>(handle->machine.s.instructions);
}
EMSCRIPTEN_KEEPALIVE double sim_seconds(const Handle* handle) { return handle->machine.seconds(); }
EMSCRIPTEN_KEEPALIVE int sim_ram_size(const Handle* handle) { return static_cast<int>(handle->machine.ram_size()); }
EMSCRIPTEN_KEEPALIVE int sim_pc(const Handle* handle) { return handle->machine.s.pc; }
EMSCRIPTEN_KEEPALIVE int sim_psw(const Handle* handle) { return handle->machine.psw(); }
// A direct address as an instruction reads it (ports give their pins).
EMSCRIPTEN_KEEPALIVE int sim_peek_direct(const Handle* handle, int address) {
  return handle->machine.peek_direct(static_cast<std::uint8_t>(address));
}
// All 128 SFR addresses as sim_peek_direct reads them, in place.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_peek_sfrs(Handle* handle) {
  for (int i = 0; i < 128; ++i) handle->peeked[i] = handle->machine.peek_direct(static_cast<std::uint8_t>(0x80 + i));
  return handle->peeked;
}
EMSCRIPTEN_KEEPALIVE int sim_pins(const Handle* handle, int port) { return handle->machine.pins(port & 3); }
// Drives a pin from outside (0, or 1 to release it to the latch), logged in
// the history so that steps run again drive it again.
EMSCRIPTEN_KEEPALIVE void sim_drive_pin(Handle* handle, int port, int bit, int level) {
  handle->history.drive_pin(port & 3, bit & 7, level ? 1 : 0);
}

// Bytes for the UART's receiver, taken as the program reads them.
EMSCRIPTEN_KEEPALIVE void sim_uart_input(Handle* handle, const std::uint8_t* bytes, int size) {
  handle->machine.add_uart_input(bytes, static_cast<std::size_t>(size > 0 ? size : 0));
}

// The bytes the UART sent since the last call: a pointer to them, their
// count in sim_output_size.
EMSCRIPTEN_KEEPALIVE const char* sim_take_output(Handle* handle) {
  handle->text.swap(handle->output);
  handle->output.clear();
  return handle->text.data();
}
EMSCRIPTEN_KEEPALIVE int sim_output_size(const Handle* handle) { return static_cast<int>(handle->text.size()); }

// The recorded pin changes: pairs of doubles (cycle, port << 8 | pins), in
// place; sim_pin_change_count of them. sim_pins_kept: how many of them have
// not changed since the last call (going back drops changes).
EMSCRIPTEN_KEEPALIVE const double* sim_pin_changes(const Handle* handle) { return handle->pin_changes.data(); }
EMSCRIPTEN_KEEPALIVE int sim_pin_change_count(const Handle* handle) {
  return static_cast<int>(handle->pin_changes.size() / 2);
}
EMSCRIPTEN_KEEPALIVE int sim_pins_kept(Handle* handle) {
  auto kept = static_cast<int>(handle->pins_low_water);
  handle->pins_low_water = handle->pin_changes.size() / 2;
  return kept;
}
EMSCRIPTEN_KEEPALIVE int sim_pins_at_start(const Handle* handle, int port) { return handle->start_pins[port & 3]; }
EMSCRIPTEN_KEEPALIVE int sim_trace_full(const Handle* handle) { return handle->trace_full ? 1 : 0; }

// The pins from the start to now as the VCD file korvax-run writes (no SFRs
// traced), null when it cannot be made.
EMSCRIPTEN_KEEPALIVE const char* sim_vcd(Handle* handle) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  if (!file) return nullptr;
  {
    // A machine at the start's pin levels gives the header its values.
    sim::Machine start(handle->machine.chip(), handle->machine.crystal());
    for (int port = 0; port < 4; ++port)
      for (int bit = 0; bit < 8; ++bit)
        if (!((handle->start_pins[port] >> bit) & 1)) start.drive_pin(port, bit, 0);
    sim::VcdWriter writer(file, start, {});
    std::uint8_t pins[4];
    for (int port = 0; port < 4; ++port) pins[port] = handle->start_pins[port];
    const std::vector<double>& changes = handle->pin_changes;
    for (std::size_t i = 0; i < changes.size(); i += 2) {
      auto packed = static_cast<int>(changes[i + 1]);
      int port = packed >> 8;
      auto now = static_cast<std::uint8_t>(packed & 0xFF);
      writer.pins_changed(port, pins[port], now, static_cast<std::uint64_t>(changes[i]));
      pins[port] = now;
    }
    writer.finish(handle->machine.s.cycles);
  }
  std::fclose(file);
  handle->text.assign(buffer, size);
  std::free(buffer);
  return handle->text.c_str();
}

// The memories in place: 256 bytes of internal RAM, 128 of SFRs (80h-FFh,
// ports as latches), 64 KiB of external RAM.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_iram(const Handle* handle) { return handle->machine.s.iram; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_sfr(const Handle* handle) { return handle->machine.s.sfr; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_xram(const Handle* handle) { return handle->machine.s.xram; }

}  // extern "C"
