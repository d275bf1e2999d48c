// The simulator for JavaScript: C functions over one sim::Machine per
// handle. Counts of cycles and instructions pass as doubles (exact up to
// 2^53); memories are read in place through the module's heap.
//
//   const sim = await createSimulator();
//   const machine = sim._sim_create(1, 12e6);  // chip: sim::Chip, the 8032
//   sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, text]);  // '' or a message
//   sim._sim_run(machine, 1e6);                // an Event: 0 when the cycles ran
//   sim.HEAPU8.subarray(sim._sim_iram(machine), sim._sim_iram(machine) + 256);
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "sim/machine.h"
#include "sim/object_loader.h"

namespace {

// A machine and the last load's message, which the caller reads as a C string.
struct Handle {
  explicit Handle(sim::Chip chip, double crystal) : machine(chip, crystal) {}
  sim::Machine machine;
  std::string error;
};

constexpr std::uint64_t INSTRUCTION_SLICE = 1u << 20;  // cycles per run() while counting instructions

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Handle* sim_create(int chip, double crystal_hz) {
  if (chip < 0 || chip > static_cast<int>(sim::Chip::C80537)) return nullptr;
  return new Handle(static_cast<sim::Chip>(chip), crystal_hz > 0 ? crystal_hz : 12e6);
}

EMSCRIPTEN_KEEPALIVE void sim_destroy(Handle* handle) { delete handle; }

// The machine itself, for the other C functions linked into this module.
EMSCRIPTEN_KEEPALIVE sim::Machine* sim_machine(Handle* handle) { return &handle->machine; }

// Loads an Intel HEX object file and resets; null when it loaded, else the
// loader's message ("line 3: ...").
EMSCRIPTEN_KEEPALIVE const char* sim_load_hex(Handle* handle, const char* text) {
  sim::CodeImage image;
  if (!sim::read_intel_hex(text, image, handle->error)) return handle->error.c_str();
  handle->machine.load(image.bytes, image.loaded);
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
}

EMSCRIPTEN_KEEPALIVE void sim_reset(Handle* handle) { handle->machine.reset(); }

EMSCRIPTEN_KEEPALIVE int sim_step(Handle* handle) { return static_cast<int>(handle->machine.step()); }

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
EMSCRIPTEN_KEEPALIVE int sim_pc(const Handle* handle) { return handle->machine.s.pc; }
EMSCRIPTEN_KEEPALIVE int sim_psw(const Handle* handle) { return handle->machine.psw(); }
// A direct address as an instruction reads it (ports give their pins).
EMSCRIPTEN_KEEPALIVE int sim_peek_direct(const Handle* handle, int address) {
  return handle->machine.peek_direct(static_cast<std::uint8_t>(address));
}
EMSCRIPTEN_KEEPALIVE int sim_pins(const Handle* handle, int port) { return handle->machine.pins(port & 3); }
// Drives a pin from outside (0, or 1 to release it to the latch).
EMSCRIPTEN_KEEPALIVE void sim_drive_pin(Handle* handle, int port, int bit, int level) {
  handle->machine.drive_pin(port & 3, bit & 7, level ? 1 : 0);
}

// The memories in place: 256 bytes of internal RAM, 128 of SFRs (80h-FFh,
// ports as latches), 64 KiB of external RAM.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_iram(const Handle* handle) { return handle->machine.s.iram; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_sfr(const Handle* handle) { return handle->machine.s.sfr; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* sim_xram(const Handle* handle) { return handle->machine.s.xram; }

}  // extern "C"
