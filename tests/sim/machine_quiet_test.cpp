// The machine skips the cycles in which the devices only count (no overflow,
// no pin event, nothing for the UART to do) at once. The same runs with a pin
// event in every cycle, each driving a pin that is already high, tick every
// cycle one by one: both must give the same events and end in the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/object_loader.h"
#include "sim/program_assembly.h"
#include "support/test_support.h"

namespace {

using sim::Chip;
using sim::Event;
using sim::Machine;

constexpr std::uint64_t CYCLES = 300000;

struct Program {
  std::string name;
  std::vector<std::uint8_t> code;
  std::vector<bool> loaded;
  std::vector<sim::PinEvent> pins;  // the program's own inputs
};

struct Outcome {
  std::vector<std::uint64_t> events;  // event, PC and cycle of every stop
  sim::MachineState state;
};

// Runs `program` to CYCLES in slices of varying length, going on after the
// stops that leave the machine able to run.
Outcome run(const Program& program, Chip chip, bool every_cycle) {
  Machine machine(chip);
  machine.load(program.code, program.loaded);
  std::vector<sim::PinEvent> pins = program.pins;
  if (every_cycle)
    for (std::uint64_t cycle = 1; cycle <= CYCLES; ++cycle) pins.push_back({cycle, 2, 7, 1});  // P2.7 released
  machine.schedule_pins(pins);
  const std::uint8_t input[] = {0x41, 0x0D, 0xFF, 0x00, 0x5A};
  machine.add_uart_input(input, sizeof input);
  Outcome outcome;
  std::mt19937 slices(7);
  while (machine.s.cycles < CYCLES && outcome.events.size() < 30000) {
    Event event = machine.run(machine.s.cycles + 1 + slices() % 5000);
    if (event == Event::NONE) continue;
    outcome.events.push_back(static_cast<std::uint64_t>(event) << 56 | std::uint64_t{machine.s.pc} << 40 | machine.s.cycles);
    if (event == Event::POWER_DOWN || event == Event::UNDEFINED_OPCODE || event == Event::OUTSIDE_CODE) break;
    if (event == Event::BREAKPOINT) (void)machine.step();
  }
  outcome.state = machine.s;
  return outcome;
}

void expect_same(const Outcome& skipped, const Outcome& ticked, const std::string& what) {
  const sim::MachineState& a = skipped.state;
  const sim::MachineState& b = ticked.state;
  EXPECT_EQ(skipped.events, ticked.events) << what;
  EXPECT_EQ(a.cycles, b.cycles) << what;
  EXPECT_EQ(a.instructions, b.instructions) << what;
  EXPECT_EQ(a.pc, b.pc) << what;
  EXPECT_EQ(0, std::memcmp(a.iram, b.iram, sizeof a.iram)) << what;
  EXPECT_EQ(0, std::memcmp(a.sfr, b.sfr, sizeof a.sfr)) << what;
  EXPECT_EQ(0, std::memcmp(a.pins_in, b.pins_in, sizeof a.pins_in)) << what;
  EXPECT_EQ(0, std::memcmp(a.xram, b.xram, sizeof a.xram)) << what;
  const std::uint8_t timers_a[] = {a.timers.t0_sample, a.timers.t1_sample, a.timers.t2_sample,
                                   a.timers.t2ex_sample, a.timers.int0_sample, a.timers.int1_sample};
  const std::uint8_t timers_b[] = {b.timers.t0_sample, b.timers.t1_sample, b.timers.t2_sample,
                                   b.timers.t2ex_sample, b.timers.int0_sample, b.timers.int1_sample};
  EXPECT_EQ(0, std::memcmp(timers_a, timers_b, sizeof timers_a)) << what << ": timer samples";
  const sim::UartState& u = a.uart;
  const sim::UartState& v = b.uart;
  EXPECT_TRUE(u.receive_buffer == v.receive_buffer && u.transmit_byte == v.transmit_byte &&
              u.transmit_ninth == v.transmit_ninth && u.transmit_rollovers == v.transmit_rollovers &&
              u.divider == v.divider && u.receive_ticks == v.receive_ticks && u.receive_byte == v.receive_byte &&
              u.clock_phase == v.clock_phase && u.input_position == v.input_position)
      << what << ": UART";
  const sim::InterruptState& i = a.interrupts;
  const sim::InterruptState& j = b.interrupts;
  EXPECT_TRUE(i.active == j.active && i.block_next == j.block_next && i.sampled == j.sampled && i.idle == j.idle &&
              i.powered_down == j.powered_down)
      << what << ": interrupts";
}

Program assembled(const std::string& name, const std::string& path) {
  sim::AssembledProgram assembly = sim::assemble_program(path, {});
  EXPECT_TRUE(assembly.completed && assembly.status == 0) << path << "\n" << assembly.console;
  sim::CodeImage image;
  std::string error;
  EXPECT_TRUE(sim::read_intel_hex(assembly.object_file, image, error)) << error;
  return {name, image.bytes, image.loaded, {}};
}

// Timer 0 and 1 in modes 0 to 3, with GATE and as counters of their pins,
// interrupts of both, then the UART in mode 2 sending and receiving.
constexpr const char* TIMERS_PROGRAM = R"(
        org  0
        ljmp start
        org  0Bh
        inc  30h
        reti
        org  1Bh
        inc  31h
        reti
start:  mov  ie,#8Ah
        mov  tmod,#20h      ; timer 0 mode 0, timer 1 auto-reload
        mov  th1,#80h
        setb tr0
        setb tr1
        acall spin
        mov  tmod,#59h      ; timer 0 16-bit under GATE, timer 1 counting T1
        acall spin
        mov  tmod,#03h      ; timer 0 split
        acall spin
        clr  tr1
        mov  tmod,#06h      ; timer 0 counting T0 in auto-reload
        acall spin
        mov  scon,#90h      ; mode 2, receiver on
        mov  sbuf,#55h
        acall spin
        mov  a,sbuf
        clr  ri
        mov  scon,#0
        sjmp start
spin:   mov  r7,#0
again:  djnz r7,again
        ret
)";

// The inputs the timers program counts and gates with: INT0, T0 and T1.
std::vector<sim::PinEvent> timer_inputs() {
  std::vector<sim::PinEvent> pins;
  std::mt19937 random(11);
  std::uint64_t cycle = 0;
  for (int i = 0; i < 2000; ++i) {
    cycle += 1 + random() % 300;
    const std::uint8_t bits[] = {2, 4, 5};
    pins.push_back({cycle, 3, bits[random() % 3], static_cast<std::uint8_t>(random() % 2)});
  }
  return pins;
}

// Random code without A5h writes SFRs of every device at random.
Program random_code(unsigned seed) {
  std::mt19937 random(seed);
  Program program{"random " + std::to_string(seed), std::vector<std::uint8_t>(0x10000), std::vector<bool>(0x10000, true), {}};
  for (std::uint8_t& byte : program.code) do byte = static_cast<std::uint8_t>(random()); while (byte == 0xA5);
  return program;
}

TEST(MachineQuiet, SkippedCyclesEqualCyclesTickedOneByOne) {
  std::string dir = make_temp_dir("korvax-quiet");
  write_file(dir + "/timers.asm", TIMERS_PROGRAM);
  std::vector<Program> programs = {
      assembled("blink", std::string(KORVAX_SOURCE_DIR) + "/examples/blink.asm"),
      assembled("hello_uart", std::string(KORVAX_SOURCE_DIR) + "/examples/hello_uart.asm"),
      assembled("sim_speed", std::string(KORVAX_SOURCE_DIR) + "/bench/sim_speed.asm"),
      assembled("timers", dir + "/timers.asm"),
  };
  programs.back().pins = timer_inputs();
  for (unsigned seed = 1; seed <= 6; ++seed) programs.push_back(random_code(seed));
  for (const Program& program : programs)
    for (Chip chip : {Chip::I8031, Chip::I8032})
      expect_same(run(program, chip, false), run(program, chip, true),
                  program.name + " on " + sim::chip_option(chip));
}

}  // namespace
