// Assembles small programs with korvax, runs each object file in the s51
// simulator of sdcc-ucsim up to its final loop and checks registers and
// internal RAM against results worked out here, not by the assembler.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

// Every program ends in "finish: sjmp finish" at this address (an org puts
// it there), so the breakpoint does not depend on the assembler's layout.
constexpr unsigned STOP_ADDRESS = 0x0F00;
constexpr long STEP_LIMIT = 200000;  // instructions; each program needs far fewer
constexpr int TIMEOUT_SECONDS = 20;  // wall-clock bound on one simulator run

// Data addresses of the bank-0 registers and the SFRs the programs leave
// results in.
constexpr int R2 = 0x02, R3 = 0x03, R6 = 0x06, R7 = 0x07;
constexpr int SP = 0x81, DPL = 0x82, DPH = 0x83, P1 = 0x90, P2 = 0xA0, TMOD = 0x89, TH1 = 0x8D;

struct Machine {
  std::string failure;          // empty when the program ran to STOP_ADDRESS
  std::array<int, 256> data{};  // 00h-7Fh internal RAM, 80h-FFh SFRs; -1 where not dumped
  std::string log;              // the simulator's whole output
};

std::string program_text(const std::string& name) {
  return read_file(std::string(KORVAX_TESTS_DIR) + "/simulator/programs/" + name);
}

// Reads "0xNN b0 b1 ... b15" dump lines into the data array.
void parse_dumps(const std::string& log, std::array<int, 256>& data) {
  static const std::regex row("^0x([0-9a-f]{2})((?: [0-9a-f]{2}){16})");
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, row)) continue;
    int address = std::stoi(match[1].str(), nullptr, 16);
    std::istringstream bytes(match[2].str());
    std::string byte;
    for (int i = 0; i < 16 && bytes >> byte; ++i) data[address + i] = std::stoi(byte, nullptr, 16);
  }
}

struct Simulation {
  std::string crystal = "12M";  // s51's -X: sets the time the timers see
  std::string commands;         // s51 commands; "quit" is added
  bool serial = false;          // capture what the UART sends
};

struct Outcome {
  std::string failure;  // empty when both programs ran
  std::string log;      // the simulator's whole output
  std::string serial;   // the bytes the UART sent, when captured
};

// Assembles `source` as prog.asm with -o and runs prog.obj in s51 under a
// .hex name (s51 picks its loader by the extension) with `simulation`.
Outcome simulate(const std::string& source, const Simulation& simulation) {
  Outcome outcome;
  std::string dir = make_temp_dir("korvax-sim");
  write_file(dir + "/prog.asm", source);
  RunResult assembly = run_program(dir, KORVAX_BINARY, {"prog.asm", "-o"});
  std::string object = read_file(dir + "/prog.obj");
  if (assembly.status != 0 || object.empty()) {
    outcome.failure = "korvax ended with status " + std::to_string(assembly.status) + ":\n" + assembly.output;
    std::filesystem::remove_all(dir);
    return outcome;
  }
  write_file(dir + "/prog.hex", object);
  write_file(dir + "/commands", simulation.commands + "quit\n");
  // -R 1 fixes the simulator's random start contents of RAM, so runs repeat.
  std::string command = "timeout " + std::to_string(TIMEOUT_SECONDS) + " s51 -t 8051 -R 1 -b -X " + simulation.crystal +
                        (simulation.serial ? " -S out=serial.out" : "") + " prog.hex < commands";
  RunResult run = run_program(dir, "/bin/sh", {"-c", command});
  outcome.log = run.output + run.errors;
  if (simulation.serial) outcome.serial = read_file(dir + "/serial.out");
  std::filesystem::remove_all(dir);
  if (run.status != 0) outcome.failure = "s51 ended with status " + std::to_string(run.status) + ":\n" + outcome.log;
  return outcome;
}

std::string dump_commands() { return "pc\ndump /h iram 0 0x7f 16\ndump /h sfr 0x80 0xff 16\n"; }

// Runs a test program to its breakpoint at STOP_ADDRESS and reads the dumps.
Machine assemble_and_run(const std::string& source) {
  Machine machine;
  machine.data.fill(-1);
  char run_to_stop[64];
  std::snprintf(run_to_stop, sizeof run_to_stop, "break 0x%x\nstep %ld\n", STOP_ADDRESS, STEP_LIMIT);
  Simulation simulation;
  simulation.commands = run_to_stop + dump_commands();
  Outcome outcome = simulate(source, simulation);
  machine.log = outcome.log;
  char stop[64];
  std::snprintf(stop, sizeof stop, "Stop at 0x%06x: (104) Breakpoint", STOP_ADDRESS);
  if (!outcome.failure.empty()) {
    machine.failure = outcome.failure;
  } else if (machine.log.find(stop) == std::string::npos) {
    machine.failure = "the program did not reach its final loop:\n" + machine.log;
  } else {
    parse_dumps(machine.log, machine.data);
  }
  return machine;
}

// True when the last instruction that `pc` showed is an sjmp to itself.
bool stopped_in_final_loop(const std::string& log) {
  static const std::regex shown("^0x([0-9a-f]+)\\s.*\\b80 fe\\s+SJMP\\s+0x([0-9a-f]+)");
  std::istringstream lines(log);
  std::string line;
  bool looping = false;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, shown)) {
      looping = std::stoul(match[1].str(), nullptr, 16) == std::stoul(match[2].str(), nullptr, 16);
    }
  }
  return looping;
}

std::string example_text(const std::string& name) {
  return read_file(std::string(KORVAX_SOURCE_DIR) + "/examples/" + name);
}

// Expects `expected` at consecutive data addresses from `first`.
void expect_bytes(const Machine& machine, int first, const std::vector<int>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(machine.data[first + i], expected[i] & 0xFF) << "at data address " << std::hex << first + i;
  }
}

class Simulator : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_PROGRAM("s51", "sdcc-ucsim"); }
};

TEST_F(Simulator, TableReadWithMovcSumsToHostSum) {
  const std::vector<int> table = {200, 17, 0xFF, 0b101, 'A', 99, 0, 128, 7, 250};
  const int sum = std::accumulate(table.begin(), table.end(), 0);
  Machine machine = assemble_and_run(program_text("table_sum.asm"));
  ASSERT_TRUE(machine.failure.empty()) << machine.failure;
  expect_bytes(machine, 0x30, {sum & 0xFF, sum >> 8});
  EXPECT_EQ(machine.data[R7], sum & 0xFF);
  EXPECT_EQ(machine.data[R6], sum >> 8);
  EXPECT_EQ(machine.data[R2], 0);
}

TEST_F(Simulator, BubbleSortLeavesRamInAscendingOrder) {
  std::vector<int> values = {93, 7, 255, 0, 42, 7, 128, 1, 200, 64, 99, 3};
  std::sort(values.begin(), values.end());
  Machine machine = assemble_and_run(program_text("bubble_sort.asm"));
  ASSERT_TRUE(machine.failure.empty()) << machine.failure;
  expect_bytes(machine, 0x40, values);
  EXPECT_EQ(machine.data[R2], 0);
  EXPECT_EQ(machine.data[R3], 0);
}

TEST_F(Simulator, SixteenBitMultiplyMatchesHostProduct) {
  struct Case {
    unsigned x, y;
  };
  // clang-format off
  const Case cases[] = {
      {0x1234, 0x5678},
      {0xFFFF, 0xFFFF},  // every partial sum carries
      {0x0000, 0xABCD},
      {0x00FF, 0x0101},
      {0x8000, 0x0002},
  };
  // clang-format on
  for (const Case& c : cases) {
    char prelude[64];
    std::snprintf(prelude, sizeof prelude, "xval    equ     0%Xh\nyval    equ     0%Xh\n", c.x, c.y);
    Machine machine = assemble_and_run(prelude + program_text("multiply16.asm"));
    ASSERT_TRUE(machine.failure.empty()) << machine.failure;
    const unsigned long product = static_cast<unsigned long>(c.x) * c.y;
    SCOPED_TRACE(prelude);
    expect_bytes(machine, 0x30,
                 {int(product & 0xFF), int(product >> 8 & 0xFF), int(product >> 16 & 0xFF), int(product >> 24 & 0xFF)});
  }
}

TEST_F(Simulator, SubroutinesReturnAndRestoreWhatTheyPushed) {
  Machine machine = assemble_and_run(program_text("subroutines.asm"));
  ASSERT_TRUE(machine.failure.empty()) << machine.failure;
  // 30h, 31h: squares read behind the subroutine with movc a,@a+pc; 32h: r7 * 10;
  // 33h, 34h: a and b as they were before the call; 35h: sp back at its start;
  // 36h: sp inside the call, after the return address and two pushes.
  expect_bytes(machine, 0x30, {2 * 2, 7 * 7, 3 * 10, 0x55, 0xAA, 0x5F, 0x5F + 4});
  EXPECT_EQ(machine.data[SP], 0x5F);
}

TEST_F(Simulator, ForwardReferencesResolveToTheirLaterAddresses) {
  constexpr int table = 0x200, table_end = table + 5, finish = STOP_ADDRESS;
  Machine machine = assemble_and_run(program_text("forward_refs.asm"));
  ASSERT_TRUE(machine.failure.empty()) << machine.failure;
  expect_bytes(machine, 0x30,
               {0x12, 0x34,                    // dw 1234h read through a forward dptr
                table_end - table,             // EQU text of later labels
                table >> 8, table_end & 0xFF,  // high and low of later labels
                0x77,                          // forward acall returned its value
                finish & 0xFF, finish >> 8,    // db low(finish),high(finish)
                table >> 8});                  // dw table, high byte first
  EXPECT_EQ(machine.data[0x3F], 0) << "a conditional branch went the wrong way";
}

TEST_F(Simulator, EquExpressionsEvaluateAtEachUse) {
  constexpr int base = 0x1234;
  constexpr int offset = base + 0x10 * 2;
  constexpr int scaled = (base / 4) * 3;
  constexpr int mask = 0b101 + 017;
  constexpr int nested = offset - base + 1;
  constexpr int letter = 'A' + 1;
  Machine machine = assemble_and_run(program_text("equ_expressions.asm"));
  ASSERT_TRUE(machine.failure.empty()) << machine.failure;
  expect_bytes(machine, 0x30,
               {offset & 0xFF, offset >> 8, scaled & 0xFF, scaled >> 8, mask, nested, letter, (base * 2) >> 8,
                ((base * 2) & 0xFF) + 1, 100 / 7 * 7, 2 + 3 * 4, (2 + 3) * 4, (0 - 1) & 0xFF, 255 - 0x10,
                ((nested * 256) >> 8 & 0xFF) + '0'});
  EXPECT_EQ(machine.data[DPH] << 8 | machine.data[DPL], (base * 3 - 1) & 0xFFFF);
}

TEST_F(Simulator, BitAndAccumulatorInstructionsGiveDataSheetResults) {
  Machine machine = assemble_and_run(program_text("bits_logic.asm"));
  ASSERT_TRUE(machine.failure.empty()) << machine.failure;
  EXPECT_EQ(machine.data[0x20], 0x80) << "bits 0 and 3 cleared, bit 7 from anl/orl with the carry";
  EXPECT_EQ(machine.data[0x21], 0x01) << "the borrow of subb";
  expect_bytes(machine, 0x30,
               {0x2D,                                       // rl 96h
                0x2D,                                       // rlc 96h with the carry set
                0x96,                                       // rrc 2Dh with the carry set
                0x69,                                       // swap 96h
                0x9A,                                       // (69h and F0h or 05h) xor FFh
                0x85,                                       // da of 38h + 47h
                100 / 7, 100 % 7, 0xFF});                   // 50h - 51h
  expect_bytes(machine, 0x3A, {0xA2 + 1, 0x1B - 1, 0xFF});  // xchd of ABh and 12h, then inc/dec; cpl of 0
  EXPECT_EQ(machine.data[0x3F], 0) << "a bit jump went the wrong way";
}

// The examples of the distribution, run the way their comments describe.

TEST_F(Simulator, SegmentsExampleLooksUpThePatternOfEachDigit) {
  // Common-cathode seven-segment patterns of 0-9, segment a in bit 0.
  const int pattern[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  Simulation simulation;
  simulation.commands = "step " + std::to_string(STEP_LIMIT) + "\n" + dump_commands();
  Outcome outcome = simulate(example_text("segments.asm"), simulation);
  ASSERT_TRUE(outcome.failure.empty()) << outcome.failure;
  ASSERT_TRUE(stopped_in_final_loop(outcome.log)) << outcome.log;
  Machine machine;
  machine.data.fill(-1);
  parse_dumps(outcome.log, machine.data);
  expect_bytes(machine, 0x30, {2, 0, 5, 9});  // the sample reading it shows
  expect_bytes(machine, 0x40, {pattern[2], pattern[0], pattern[5], pattern[9]});
  EXPECT_EQ(machine.data[P2], pattern[2]);
}

TEST_F(Simulator, HelloUartExampleSendsItsGreetingAt9600Baud) {
  Simulation simulation;
  simulation.crystal = "11.0592M";
  simulation.serial = true;
  simulation.commands = "step " + std::to_string(STEP_LIMIT) + "\n" + dump_commands();
  Outcome outcome = simulate(example_text("hello_uart.asm"), simulation);
  ASSERT_TRUE(outcome.failure.empty()) << outcome.failure;
  EXPECT_EQ(outcome.serial, "Hello from the 8051!\r\n");
  ASSERT_TRUE(stopped_in_final_loop(outcome.log)) << outcome.log;
  Machine machine;
  machine.data.fill(-1);
  parse_dumps(outcome.log, machine.data);
  EXPECT_EQ(machine.data[TMOD], 0x20);
  EXPECT_EQ(machine.data[TH1], 256 - 11059200 / 12 / 32 / 9600);
}

TEST_F(Simulator, BlinkExampleTogglesItsLedEveryHalfSecond) {
  // P1 is sampled 50 ms before and after the toggles at 0.5 s and 1 s. The
  // program spends nearly all its time in a jnb of 2 machine cycles, so
  // 50,000 steps last about 0.1 s at 12 MHz; the times are measured anyway.
  const char* dump_p1 = "dump /h sfr 0x90 0x90\n";
  Simulation simulation;
  simulation.commands = std::string("step 225000\n") + dump_p1 + "step 50000\n" + dump_p1 + "step 200000\n" + dump_p1 +
                        "step 50000\n" + dump_p1;
  Outcome outcome = simulate(example_text("blink.asm"), simulation);
  ASSERT_TRUE(outcome.failure.empty()) << outcome.failure;

  struct Sample {
    double seconds;
    int p1;
  };
  std::vector<Sample> samples;
  static const std::regex ticks("^Simulated ([0-9]+) ticks"), port("^0x90 ([0-9a-f]{2})");
  constexpr double TICKS_PER_SECOND = 12e6;  // one tick per crystal period
  double elapsed = 0;
  std::istringstream lines(outcome.log);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (std::regex_search(line, match, ticks)) elapsed += std::stod(match[1].str()) / TICKS_PER_SECOND;
    if (std::regex_search(line, match, port)) samples.push_back({elapsed, std::stoi(match[1].str(), nullptr, 16)});
  }
  const Sample expected[] = {{0.45, 0}, {0.55, 1}, {0.95, 1}, {1.05, 0}};  // P1.0, the LED pin
  ASSERT_EQ(samples.size(), std::size(expected)) << outcome.log;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(samples[i].seconds, expected[i].seconds, 0.01);
    EXPECT_EQ(samples[i].p1 & 1, expected[i].p1) << "at " << samples[i].seconds << " s";
    EXPECT_EQ(samples[i].p1 & 0xFE, 0xFE) << "only the LED pin moves";
  }
}

}  // namespace
