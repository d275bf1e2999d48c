// The simulator against the 8051 data sheet: instruction results and flags
// worked out by hand, the memory map's corners, the ports' read-modify-write
// rule, timer periods in every mode, the serial port's frame timing and the
// interrupt system's polling and priority rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/cpu.h"
#include "sim/machine.h"
#include "sim/object_loader.h"
#include "sim/program_assembly.h"
#include "support/test_support.h"

namespace {

using sim::Chip;
using sim::Event;
using sim::Machine;

constexpr std::uint64_t CYCLE_LIMIT = 200000;

// Assembles `body` after "org 0", followed by "finish: sjmp finish", and
// loads it into a new machine.
Machine boot(const std::string& body, Chip chip = Chip::I8032) {
  std::string dir = make_temp_dir("korvax-machine");
  write_file(dir + "/prog.asm", "        org 0\n" + body + "\nfinish: sjmp finish\n");
  sim::AssembledProgram program = sim::assemble_program(dir + "/prog.asm", {sim::chip_option(chip)});
  EXPECT_TRUE(program.completed);
  EXPECT_EQ(program.status, 0) << program.error_file << program.console;
  sim::CodeImage image;
  std::string error;
  EXPECT_TRUE(sim::read_intel_hex(program.object_file, image, error)) << error;
  Machine machine(chip);
  machine.load(image.bytes, image.loaded);
  return machine;
}

// Runs to the final self loop.
void finish(Machine& machine) { ASSERT_EQ(machine.run(CYCLE_LIMIT), Event::SELF_LOOP) << "PC " << machine.s.pc; }

// Steps until `condition` holds; the cycle count then.
std::uint64_t cycles_until(Machine& machine, const std::function<bool()>& condition) {
  while (!condition() && machine.s.cycles < CYCLE_LIMIT) (void)machine.step();
  EXPECT_LT(machine.s.cycles, CYCLE_LIMIT);
  return machine.s.cycles;
}

TEST(Machine, EveryFormOfTheInstructionTableHasSemantics) {
  EXPECT_TRUE(sim::every_form_has_semantics());
  EXPECT_EQ(sim::opcode_cycles(0xA5), 0);
  EXPECT_EQ(sim::opcode_cycles(0x84), 4);  // div ab
  EXPECT_EQ(sim::opcode_bytes(0x85), 3);   // mov direct,direct
}

// A, B and PSW (with parity) after each program, worked out by hand.
TEST(Machine, ArithmeticAndLogicFollowTheDataSheet) {
  struct Case {
    const char* body;
    int a, b, psw;
  };
  const Case cases[] = {
      {"mov a,#79h\n add a,#87h", 0x00, 0x00, 0xC0},                   // CY and AC, no OV
      {"mov a,#7Fh\n add a,#01h", 0x80, 0x00, 0x45},                   // AC, OV, odd parity
      {"setb c\n mov a,#0FEh\n addc a,#01h", 0x00, 0x00, 0xC0},        // the carry goes in
      {"clr c\n mov a,#00h\n subb a,#01h", 0xFF, 0x00, 0xC0},          // borrow, no OV
      {"clr c\n mov a,#80h\n subb a,#01h", 0x7F, 0x00, 0x45},          // signed overflow
      {"mov a,#56h\n add a,#67h\n da a", 0x23, 0x00, 0x85},            // BCD 56+67 = 123
      {"mov a,#80h\n mov b,#80h\n mul ab", 0x00, 0x40, 0x04},          // 4000h: OV, no CY
      {"mov a,#12h\n mov b,#0\n setb c\n div ab", 0x12, 0x00, 0x04},   // by zero: OV, A, B kept
      {"mov a,#251\n mov b,#18\n div ab", 0x0D, 0x11, 0x01},           // 251 = 13 * 18 + 17
      {"clr c\n mov a,#0C5h\n rlc a", 0x8A, 0x00, 0x81},               // bit 7 into CY
      {"mov a,#10h\n cjne a,#20h,next\nnext: nop", 0x10, 0x00, 0x81},  // CY: A is smaller
      {"mov r0,#30h\n mov 30h,#75h\n mov a,#0A3h\n xchd a,@r0", 0xA5, 0x00, 0x00},
      {"setb 0E7h", 0x80, 0x00, 0x01},  // ACC.7 by bit address
      {"mov a,#0F0h\n swap a\n cpl a\n orl a,#80h\n anl a,#0F3h\n xrl a,#01h", 0xF1, 0x00, 0x01},
  };
  for (const Case& c : cases) {
    Machine machine = boot(c.body);
    finish(machine);
    EXPECT_EQ(machine.acc(), c.a) << c.body;
    EXPECT_EQ(machine.sfr(sim::B), c.b) << c.body;
    EXPECT_EQ(machine.psw(), c.psw) << c.body;
  }
}

TEST(Machine, MemoryMapCorners) {
  // Bank 1's R7, bit 0Bh (21h.3) of the bit area, MOVX @Ri paged by P2.
  Machine banks = boot(
      "setb rs0\n mov r7,#66h\n setb 0Bh\n jbc 0Bh,taken\n mov a,#1\n sjmp finish\n"
      "taken: mov p2,#12h\n mov r0,#34h\n mov a,#5Ah\n movx @r0,a");
  finish(banks);
  EXPECT_EQ(banks.s.iram[0x0F], 0x66);
  EXPECT_EQ(banks.s.iram[0x21], 0x00);  // JBC cleared the bit it jumped on
  EXPECT_EQ(banks.s.xram[0x1234], 0x5A);

  // Indirect access above 7Fh reaches RAM on the 8032 and nothing on the 8031;
  // direct access there is the SFRs either way.
  const char* upper = "mov r0,#90h\n mov @r0,#55h\n mov a,@r0\n mov 90h,#0Fh";
  Machine with_256 = boot(upper, Chip::I8032);
  finish(with_256);
  EXPECT_EQ(with_256.acc(), 0x55);
  EXPECT_EQ(with_256.sfr(sim::P1), 0x0F);
  Machine with_128 = boot(upper, Chip::I8031);
  finish(with_128);
  EXPECT_EQ(with_128.acc(), 0xFF);
  EXPECT_EQ(with_128.sfr(sim::P1), 0x0F);

  // Code memory that no record gave reads FFh, as an erased chip does.
  Machine erased = boot("mov dptr,#8100h\n clr a\n movc a,@a+dptr");
  finish(erased);
  EXPECT_EQ(erased.acc(), 0xFF);
}

TEST(Machine, ReadModifyWriteReadsTheLatchAndMovReadsThePins) {
  Machine machine = boot("anl p1,#0FFh\n cpl p1.1\n mov a,p1\n mov c,p1.0");
  machine.drive_pin(1, 0, 0);
  finish(machine);
  EXPECT_EQ(machine.sfr(sim::P1), 0xFD);  // the latch kept P1.0 high
  EXPECT_EQ(machine.acc(), 0xFC);         // the pins show the outside's low
  EXPECT_FALSE(machine.psw() & sim::PSW_CY);
}

TEST(Machine, CyclesComeFromTheInstructionTable) {
  // mov (1) + ten djnz (2 each) + the final sjmp (2).
  Machine machine = boot("mov r7,#10\nloop: djnz r7,loop");
  finish(machine);
  EXPECT_EQ(machine.s.cycles, 23u);
  EXPECT_EQ(machine.s.instructions, 12u);
}

TEST(Machine, FaultsAreEventsNotCrashes) {
  Machine undefined = boot("nop\n db 0A5h");
  EXPECT_EQ(undefined.run(CYCLE_LIMIT), Event::UNDEFINED_OPCODE);
  EXPECT_EQ(undefined.s.pc, 1);
  Machine runaway = boot("ljmp 4000h");
  EXPECT_EQ(runaway.run(CYCLE_LIMIT), Event::OUTSIDE_CODE);
  EXPECT_EQ(runaway.s.pc, 0x4000);
  Machine stack = boot("mov sp,#0FEh\n push acc\n push acc");
  EXPECT_EQ(stack.run(CYCLE_LIMIT), Event::STACK_OVERFLOW);
  EXPECT_EQ(stack.sfr(sim::SP), 0x00);
  Machine small_stack = boot("mov sp,#7Fh\n push acc", Chip::I8031);
  EXPECT_EQ(small_stack.run(CYCLE_LIMIT), Event::STACK_OVERFLOW);
}

// The cycles between two overflows of timer 0 (or of TH0 in mode 3); the
// periods are even, like the 2-cycle steps of the loop that waits.
std::uint64_t overflow_period(const char* setup, std::uint8_t flag) {
  Machine machine = boot(std::string(setup) + "\nwait: sjmp wait");
  auto raised = [&] { return (machine.sfr(sim::TCON) & flag) != 0; };
  std::uint64_t first = cycles_until(machine, raised);
  machine.sfr(sim::TCON) = static_cast<std::uint8_t>(machine.sfr(sim::TCON) & ~flag);
  return cycles_until(machine, raised) - first;
}

TEST(Machine, TimerPeriodsInEveryMode) {
  struct Case {
    const char* setup;
    std::uint8_t flag;
    std::uint64_t period;
  };
  const Case cases[] = {
      {"mov tmod,#00h\n setb tr0", sim::TCON_TF0, 8192},                // 13 bits
      {"mov tmod,#01h\n setb tr0", sim::TCON_TF0, 65536},               // 16 bits
      {"mov tmod,#02h\n mov th0,#9Ch\n setb tr0", sim::TCON_TF0, 100},  // reload 256-100
      {"mov tmod,#03h\n setb tr0", sim::TCON_TF0, 256},                 // TL0 alone
      {"mov tmod,#03h\n setb tr1", sim::TCON_TF1, 256},                 // TH0 with TR1 and TF1
  };
  for (const Case& c : cases) EXPECT_EQ(overflow_period(c.setup, c.flag), c.period) << c.setup;
}

TEST(Machine, CounterAndGateFollowTheirPins) {
  // T0 counts falling edges; GATE holds timer 1 while INT1 is low.
  Machine machine = boot("mov tmod,#95h\n setb tr0\n setb tr1\nwait: nop\n sjmp wait");
  std::vector<sim::PinEvent> events;
  for (std::uint64_t pulse = 0; pulse < 5; ++pulse) {
    events.push_back({100 + pulse * 10, 3, sim::PIN_T0, 0});
    events.push_back({105 + pulse * 10, 3, sim::PIN_T0, 1});
  }
  events.push_back({0, 3, sim::PIN_INT1, 0});
  events.push_back({1000, 3, sim::PIN_INT1, 1});
  machine.schedule_pins(events);
  (void)machine.run(1000);
  EXPECT_EQ(machine.sfr(sim::TL0), 5);
  EXPECT_EQ(machine.sfr(sim::TL1), 0);
  (void)machine.run(1100);
  EXPECT_GE(machine.sfr(sim::TL1), 99);
  EXPECT_LE(machine.sfr(sim::TL1), 101);
}

TEST(Machine, Timer2ReloadsAndCaptures) {
  Machine reload = boot("mov rcap2h,#0FFh\n mov rcap2l,#0F6h\n setb tr2\nwait: sjmp wait");
  auto tf2 = [&] { return (reload.sfr(sim::T2CON) & sim::T2CON_TF2) != 0; };
  std::uint64_t first = cycles_until(reload, tf2);
  reload.sfr(sim::T2CON) = static_cast<std::uint8_t>(reload.sfr(sim::T2CON) & ~sim::T2CON_TF2);
  EXPECT_EQ(cycles_until(reload, tf2) - first, 10u);

  Machine capture = boot("mov t2con,#0Dh\nwait: nop\n sjmp wait");  // EXEN2, TR2, CP/RL2
  capture.schedule_pins({{500, 1, sim::PIN_T2EX, 0}});
  (void)capture.run(600);
  unsigned captured = capture.sfr(sim::RCAP2H) << 8 | capture.sfr(sim::RCAP2L);
  EXPECT_NEAR(captured, 500.0, 2.0);
  EXPECT_TRUE(capture.sfr(sim::T2CON) & sim::T2CON_EXF2);
}

// Mode 1 at 9600 baud from 11.0592 MHz: timer 1 overflows every 3 cycles,
// a bit lasts 16 x 2 x 3 = 96 cycles.
TEST(Machine, SerialFramesTakeTheirBitTimes) {
  Machine machine = boot(
      "mov scon,#40h\n mov tmod,#20h\n mov th1,#0FDh\n mov tl1,#0FDh\n setb tr1\n"
      "mov sbuf,#55h\nwait1: jnb ti,wait1\n clr ti\n mov sbuf,#0AAh\nwait2: jnb ti,wait2\n clr ti\n"
      "mov sbuf,#0Fh\nwait3: jnb ti,wait3");
  struct Sent : sim::Observer {
    std::vector<std::pair<std::uint8_t, std::uint64_t>> bytes;
    void uart_sent(std::uint8_t byte, std::uint64_t cycle) override { bytes.emplace_back(byte, cycle); }
  } sent;
  machine.set_observer(&sent);
  finish(machine);
  ASSERT_EQ(sent.bytes.size(), 3u);
  EXPECT_EQ(sent.bytes[0].first, 0x55);
  // The first waits up to a bit for the divider; the next start right after TI.
  EXPECT_GE(sent.bytes[0].second, 9u * 96);
  EXPECT_LE(sent.bytes[0].second, 10u * 96 + 16);
  EXPECT_EQ(sent.bytes[1].second - sent.bytes[0].second, 10u * 96);
  EXPECT_EQ(sent.bytes[2].second - sent.bytes[1].second, 10u * 96);
}

TEST(Machine, SerialReceiverTakesInputAsTheProgramReadsIt) {
  // Echo with one added: three bytes in, three out.
  Machine machine = boot(
      "mov scon,#50h\n mov tmod,#20h\n mov th1,#0FFh\n setb tr1\n mov r7,#3\n"
      "next: jnb ri,next\n clr ri\n mov a,sbuf\n inc a\n mov sbuf,a\nsent: jnb ti,sent\n clr ti\n djnz r7,next");
  struct Sent : sim::Observer {
    std::string text;
    void uart_sent(std::uint8_t byte, std::uint64_t) override { text += static_cast<char>(byte); }
  } sent;
  machine.set_observer(&sent);
  const std::uint8_t input[] = {'a', 'b', 'c', 'd'};
  machine.add_uart_input(input, sizeof input);
  finish(machine);
  EXPECT_EQ(sent.text, "bcd");
}

// Entry cycles and nesting: timer 0 (high priority) interrupts the low
// priority external 0 routine, never the other way round.
TEST(Machine, InterruptPrioritiesNestOnlyUpwards) {
  Machine machine = boot(
      "ljmp start\n org 03h\n ljmp ext0\n org 0Bh\n ljmp tim0\n org 30h\n"
      "start: mov sp,#40h\n mov ip,#02h\n setb it0\n mov ie,#83h\n mov r2,#0\n"
      "wait: cjne r2,#2,wait\n clr ea\n sjmp finish\n"
      "ext0: mov tmod,#02h\n mov th0,#0F0h\n mov tl0,#0F0h\n setb tr0\n"
      "spin: jnb 0,spin\n inc r2\n mov 31h,r3\n reti\n"
      "tim0: clr tr0\n setb 0\n inc r2\n mov a,r2\n mov r3,a\n reti");
  machine.schedule_pins({{100, 3, sim::PIN_INT0, 0}});
  finish(machine);
  EXPECT_EQ(machine.reg(2), 2);
  EXPECT_EQ(machine.s.iram[0x31], 1);  // the timer ran (r3 = 1) while ext0 waited
  EXPECT_EQ(machine.s.interrupts.active, 0);
}

TEST(Machine, InterruptWaitsOneInstructionAfterRetiAndIeWrites) {
  // TF0 is already set when EA comes on: the write to IE lets one more
  // instruction run before the call, so r7 counts it.
  Machine machine = boot(
      "ljmp start\n org 0Bh\n mov a,r7\n mov r6,a\n clr tf0\n reti\n org 30h\n"
      "start: setb tf0\n mov r7,#0\n setb et0\n setb ea\n inc r7\n inc r7\n clr ea");
  finish(machine);
  EXPECT_EQ(machine.reg(6), 1);
  EXPECT_EQ(machine.reg(7), 2);
}

TEST(Machine, IdleEndsAtAnInterrupt) {
  Machine machine = boot(
      "ljmp start\n org 0Bh\n clr tr0\n reti\n org 30h\n"
      "start: mov tmod,#02h\n mov th0,#0\n setb et0\n setb ea\n setb tr0\n orl pcon,#01h\n clr ea\n mov r5,#1");
  finish(machine);
  EXPECT_EQ(machine.reg(5), 1);
  EXPECT_GE(machine.s.cycles, 256u);
  EXPECT_FALSE(machine.sfr(sim::PCON) & sim::PCON_IDL);
}

TEST(Machine, PowerDownStopsEverything) {
  Machine machine = boot("orl pcon,#02h\n mov r5,#1");
  EXPECT_EQ(machine.run(CYCLE_LIMIT), Event::POWER_DOWN);
  EXPECT_EQ(machine.reg(5), 0);
}

TEST(Machine, SameInputsGiveTheSameRun) {
  auto run_once = [] {
    Machine machine = boot(
        "ljmp start\n org 03h\n inc r3\n reti\n org 30h\n"
        "start: setb it0\n mov ie,#81h\n mov tmod,#11h\n setb tr0\nloop: mov a,tl0\n add a,r3\n mov @r1,a\n inc r1\n"
        " cjne r1,#7Fh,loop\n clr ea");
    machine.schedule_pins({{50, 3, sim::PIN_INT0, 0}, {60, 3, sim::PIN_INT0, 1}, {200, 3, sim::PIN_INT0, 0}});
    finish(machine);
    return std::string(reinterpret_cast<const char*>(&machine.s.iram[0]), 256) + std::to_string(machine.s.cycles);
  };
  EXPECT_EQ(run_once(), run_once());
}

}  // namespace

namespace {

// Watches see the accesses of every path to an address (direct, indirect,
// bit, implicit) and stop the run after the instruction when asked.
TEST(Machine, WatchesStopAtTheAccessesTheyName) {
  Machine machine = boot("mov r0,#40h\n mov 41h,#1\n mov a,@r0\n setb 1\n inc r0\n mov @r0,#7\n movx @r0,a");
  struct Watcher : sim::Observer {
    std::vector<std::string> seen;
    bool accessed(sim::Space space, std::uint16_t address, bool write, std::uint8_t value) override {
      seen.push_back(std::to_string(static_cast<int>(space)) + (write ? " w " : " r ") + std::to_string(address) + "=" +
                     std::to_string(value));
      return write;
    }
  } watcher;
  machine.set_observer(&watcher);
  machine.watch(sim::Space::DATA, 0x40, true);
  machine.watch(sim::Space::DATA, 0x41, true);
  machine.watch(sim::Space::DATA, 0x20, true);  // the byte of bit 01h
  machine.watch(sim::Space::XDATA, 0xFF41, true);
  EXPECT_EQ(machine.run(CYCLE_LIMIT), Event::WATCH);  // mov 41h,#1
  EXPECT_EQ(machine.s.pc, 5);
  EXPECT_EQ(machine.run(CYCLE_LIMIT), Event::WATCH);  // setb 1 (the read of 40h did not stop)
  EXPECT_EQ(machine.run(CYCLE_LIMIT), Event::WATCH);  // mov @r0,#7
  EXPECT_EQ(machine.run(CYCLE_LIMIT), Event::WATCH);  // movx @r0,a at P2 = FFh
  finish(machine);
  const std::vector<std::string> expected = {"0 w 65=1", "0 r 64=0", "0 w 32=2", "0 w 65=7", "2 w 65345=0"};
  EXPECT_EQ(watcher.seen, expected);
}

// The image a run starts from is the object file korvax writes.
TEST(Machine, InMemoryAssemblyGivesKorvaxsObjectFile) {
  for (const char* example : {"blink", "hello_uart", "segments"}) {
    std::string dir = make_temp_dir("korvax-example");
    std::string source = read_file(std::string(KORVAX_SOURCE_DIR) + "/examples/" + example + ".asm");
    write_file(dir + "/" + example + ".asm", source);
    RunResult assembled = run_program(dir, KORVAX_BINARY, {std::string(example) + ".asm", "-o"});
    ASSERT_EQ(assembled.status, 0) << example;
    sim::AssembledProgram program = sim::assemble_program(dir + "/" + example + ".asm", {});
    EXPECT_EQ(program.object_file, read_file(dir + "/" + example + ".obj")) << example;
  }
}

}  // namespace
