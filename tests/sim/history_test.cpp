// Going back in time: every earlier step within reach gives back the state
// the machine had there, byte for byte, across snapshot intervals, with pins
// driven between steps, and with the oldest copies dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/history.h"
#include "sim/machine.h"

namespace {

using sim::Event;
using sim::History;
using sim::Machine;

// A loop that mixes RAM, XRAM, the timer and a pin read, machine code by hand:
//   0000 mov tmod,#02h        75 89 02
//   0003 setb tr0             D2 8C
//   0005 loop: mov a,tl0      E5 8A
//   0007 add a,p1             25 90
//   0009 mov @r0,a            F6
//   000A movx @r0,a           F2
//   000B inc r0               08
//   000C djnz r7,loop         DF F7
//   000E inc 30h              05 30
//   0010 sjmp loop            80 F3
const std::vector<std::uint8_t> PROGRAM = {0x75, 0x89, 0x02, 0xD2, 0x8C, 0xE5, 0x8A, 0x25, 0x90,
                                           0xF6, 0xF2, 0x08, 0xDF, 0xF7, 0x05, 0x30, 0x80, 0xF3};
constexpr std::uint16_t BUMP = 0x000E;  // after the inner loop

Machine make_machine() {
  std::vector<std::uint8_t> code(0x10000, 0);
  std::vector<bool> loaded(0x10000, false);
  for (std::size_t i = 0; i < PROGRAM.size(); ++i) {
    code[i] = PROGRAM[i];
    loaded[i] = true;
  }
  Machine machine;
  machine.load(code, loaded);
  return machine;
}

bool same_state(const sim::MachineState& a, const sim::MachineState& b) {
  return a.cycles == b.cycles && a.instructions == b.instructions && a.pc == b.pc &&
         std::memcmp(a.iram, b.iram, sizeof a.iram) == 0 && std::memcmp(a.sfr, b.sfr, sizeof a.sfr) == 0 &&
         std::memcmp(a.pins_in, b.pins_in, sizeof a.pins_in) == 0 && std::memcmp(a.xram, b.xram, sizeof a.xram) == 0;
}

TEST(History, EveryStepWithinReachComesBackExactly) {
  Machine machine = make_machine();
  History history(machine, 64, 8);
  std::vector<sim::MachineState> states;
  for (int i = 0; i < 400; ++i) {
    states.push_back(machine.s);
    if (i == 150) history.drive_pin(1, 3, 0);  // an input between steps is replayed too
    if (i == 150) states.back() = machine.s;
    ASSERT_EQ(history.step(), Event::NONE);
  }
  states.push_back(machine.s);
  // 8 copies of 64 steps: the earliest reachable step is 400 - 7 * 64 or later.
  EXPECT_LE(history.earliest(), 400u - 7 * 64);
  const std::uint64_t targets[] = {399, 350, 151, 150, 149, 128, 127, 100, history.earliest()};
  for (std::uint64_t target : targets) {
    ASSERT_TRUE(history.go_to(target)) << target;
    EXPECT_TRUE(same_state(machine.s, states[target])) << target;
  }
  EXPECT_FALSE(history.go_to(history.earliest() - 1));
  // Forward again from the past: the same future, step by step.
  for (std::uint64_t at = history.position(); at < 400; ++at) ASSERT_EQ(history.step(), Event::NONE);
  EXPECT_TRUE(same_state(machine.s, states[400]));
}

TEST(History, StepBackUndoesOneStep) {
  Machine machine = make_machine();
  History history(machine);
  for (int i = 0; i < 10; ++i) (void)history.step();
  sim::MachineState before = machine.s;
  (void)history.step();
  ASSERT_TRUE(history.step_back());
  EXPECT_TRUE(same_state(machine.s, before));
  EXPECT_EQ(history.position(), 10u);
  while (history.step_back()) {
  }
  EXPECT_EQ(history.position(), 0u);
  EXPECT_EQ(machine.s.pc, 0);
}

TEST(History, DrivingAPinInThePastForgetsTheOldFuture) {
  Machine machine = make_machine();
  History history(machine, 32);
  for (int i = 0; i < 200; ++i) (void)history.step();
  ASSERT_TRUE(history.go_to(50));
  history.drive_pin(1, 0, 0);
  for (int i = 50; i < 200; ++i) (void)history.step();
  // A machine given the same pin at step 50 reaches the same state.
  Machine fresh = make_machine();
  for (int i = 0; i < 200; ++i) {
    if (i == 50) fresh.drive_pin(1, 0, 0);
    (void)fresh.step();
  }
  EXPECT_TRUE(same_state(machine.s, fresh.s));
}

TEST(History, RunBackStopsAtTheLatestBreakpoint) {
  Machine machine = make_machine();
  History history(machine, 100);
  machine.set_breakpoint(BUMP, true);
  // r7 counts 256 loops before the bump, so a run reaches it after about
  // 1,280 steps; back from there, then further back, the earlier hit is gone.
  ASSERT_EQ(history.run(100000), Event::BREAKPOINT);
  std::uint64_t first_hit = history.position();
  ASSERT_EQ(history.run(100000), Event::BREAKPOINT);
  ASSERT_EQ(history.run(100000), Event::BREAKPOINT);
  std::uint64_t third_hit = history.position();
  ASSERT_GT(third_hit, first_hit);
  EXPECT_EQ(history.run_back(), Event::BREAKPOINT);
  EXPECT_EQ(machine.s.pc, BUMP);
  EXPECT_LT(history.position(), third_hit);
  EXPECT_GT(history.position(), first_hit);
  EXPECT_EQ(history.run_back(), Event::BREAKPOINT);
  EXPECT_EQ(history.position(), first_hit);
  EXPECT_EQ(history.run_back(), Event::NONE);
  EXPECT_EQ(history.position(), 0u);
}

TEST(History, DefaultsReachAMillionStepsBack) {
  Machine machine = make_machine();
  History history(machine);
  constexpr std::uint64_t STEPS = 1'100'000;
  std::uint64_t target = STEPS - 1'000'000;
  sim::MachineState at_target;
  for (std::uint64_t i = 0; i < STEPS; ++i) {
    if (i == target) at_target = machine.s;
    (void)history.step();
  }
  ASSERT_TRUE(history.go_to(target));
  EXPECT_TRUE(same_state(machine.s, at_target));
}

}  // namespace
