// korvax-run as a script runs it: the built binary on programs in a scratch
// folder, checked on its exit status, standard output and error, and the
// files it writes. The expected states, cycle counts and program counters are
// worked out by hand from the instruction set's cycle counts; the VCD file is
// read back with sigrok-cli.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* USAGE_START = "usage: korvax-run PROGRAM[.asm]";
constexpr const char* ZERO_ROW = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";

// A scratch folder holding `files` (name, text).
std::string folder_with(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string dir = make_temp_dir("korvax_run");
  for (const auto& [name, text] : files) write_file(dir + "/" + name, text);
  return dir;
}

RunResult korvax_run(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "") {
  return run_program(dir, KORVAX_RUN_BINARY, args, input);
}

// `source` run as p.asm in a folder of its own, with `options` and then `args`.
RunResult run_source(const char* source, std::vector<std::string> options, const std::vector<std::string>& args) {
  options.insert(options.begin(), "p.asm");
  options.insert(options.end(), args.begin(), args.end());
  return korvax_run(folder_with({{"p.asm", source}}), options);
}

// The value after `key` on the dump's line that starts with `line_start`
// ("CYCLES", "PC", "BANK" ... "R2").
std::string dump_value(const std::string& dump, const std::string& line_start, const std::string& key) {
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(line_start + " ", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;)
      if (word == key && words >> word) return word;
  }
  return "?";
}

// ---- Stop conditions ----

// `mov a,#5` at 0000h (1 cycle), `there: inc a` at 0002h (1), `sjmp there` at 0003h (2).
constexpr const char* COUNTING = "        org 0\n        mov a,#5\nthere:  inc a\n        sjmp there\n";

struct StopCase {
  const char* what;
  const char* source;
  std::vector<std::string> args;
  const char* pc;  // in the final state
  const char* cycles;
};

// clang-format off
const StopCase stop_cases[] = {
    {"--until a label", COUNTING, {"--until", "there"}, "0002", "1"},
    {"--until an address (0x)", COUNTING, {"--until", "0x0003"}, "0003", "2"},
    {"--until an address (h)", COUNTING, {"--until", "3h"}, "0003", "2"},
    {"--until a decimal address already reached at reset", COUNTING, {"--until", "0"}, "0000", "0"},
    // 1 + (1 + 2) x 3 = 10
    {"--cycles", COUNTING, {"--cycles", "10"}, "0002", "10"},
    {"--seconds at 12 MHz", COUNTING, {"--seconds", "10us"}, "0002", "10"},
    // 10 us at 6 MHz is 5 cycles: mov 1, inc 2, sjmp 4, inc 5
    {"--seconds with --crystal", COUNTING, {"--seconds", "10us", "--crystal", "6M"}, "0003", "5"},
    // The jump to itself runs once (2 cycles), then the run ends.
    {"sjmp to itself", "        org 0\n        mov a,#1\nhalt:   sjmp halt\n", {}, "0002", "3"},
    {"ajmp to itself", "        org 0\n        mov a,#1\nhalt:   ajmp halt\n", {}, "0002", "3"},
    {"ljmp to itself", "        org 0\n        mov a,#1\nhalt:   ljmp halt\n", {}, "0002", "3"},
    // orl direct,#data: 3 bytes, 2 cycles; the nop after it never runs.
    {"power-down", "        org 0\n        orl pcon,#2\n        nop\n", {}, "0003", "2"},
    // With an interrupt enabled the jump to itself waits: only --cycles ends it (1 + 1 + 49 x 2).
    {"a jump to itself waiting for an interrupt", "        org 0\n        setb ea\n        setb ex0\nhalt:   sjmp halt\n",
     {"--cycles", "100"}, "0004", "100"},
};
// clang-format on

TEST(KorvaxRun, EachStopConditionEndsTheRunWithStatusZero) {
  for (const StopCase& c : stop_cases) {
    SCOPED_TRACE(c.what);
    RunResult result = run_source(c.source, {"--dump"}, c.args);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(dump_value(result.errors, "PC", "PC"), c.pc) << result.errors;
    EXPECT_EQ(dump_value(result.errors, "CYCLES", "CYCLES"), c.cycles) << result.errors;
    EXPECT_EQ(result.errors.find("korvax-run:"), std::string::npos) << result.errors;
  }
}

// ---- The limit and faults: status 2 and one line that says where ----

// `inc a` at 0000h (line 2, 1 cycle), `sjmp loop` at 0001h (line 3, 2 cycles).
constexpr const char* FOREVER = "        org 0\nloop:   inc a\n        sjmp loop\n";

struct FailCase {
  const char* what;
  const char* source;
  std::vector<std::string> args;
  const char* line;  // the whole of standard error
};

// clang-format off
const FailCase limit_cases[] = {
    // 18 cycles a round: after 5,555,555 rounds 99,999,990; three muls more reach 100,000,002 at 0003h.
    {"the default limit",
     "        org 0\nloop:   mul ab\n        mul ab\n        mul ab\n        mul ab\n        sjmp loop\n",
     {},
     "korvax-run: limit of 100000000 machine cycles reached before the stop condition, at PC 0003h (p.asm:5)\n"},
    // 333 rounds give 999 cycles; the inc makes 1000 with the PC on the sjmp.
    {"--limit in cycles", FOREVER, {"--limit", "1000"},
     "korvax-run: limit of 1000 machine cycles reached before the stop condition, at PC 0001h (p.asm:3)\n"},
    // 5000 cycles: 1666 rounds give 4998, inc and sjmp 5001 with the PC back on the inc.
    {"--limit in time", FOREVER, {"--limit", "5ms"},
     "korvax-run: limit of 5000 machine cycles reached before the stop condition, at PC 0000h (p.asm:2)\n"},
    {"--limit in time with --crystal", FOREVER, {"--crystal", "6M", "--limit", "10ms"},
     "korvax-run: limit of 5000 machine cycles reached before the stop condition, at PC 0000h (p.asm:2)\n"},
    {"--limit before --cycles", FOREVER, {"--cycles", "5000", "--limit", "1000"},
     "korvax-run: limit of 1000 machine cycles reached before the stop condition, at PC 0001h (p.asm:3)\n"},
    {"--limit before --until", FOREVER, {"--until", "0x100", "--limit", "1000"},
     "korvax-run: limit of 1000 machine cycles reached before the stop condition, at PC 0001h (p.asm:3)\n"},
    {"a jump to itself waiting for an interrupt that never comes",
     "        org 0\n        setb ea\n        setb ex0\nhalt:   sjmp halt\n", {"--limit", "1000"},
     "korvax-run: limit of 1000 machine cycles reached before the stop condition, at PC 0004h (p.asm:4)\n"},
};
// clang-format on

TEST(KorvaxRun, TheLimitEndsTheRunWithStatusTwoAndSaysWhereThePcWas) {
  for (const FailCase& c : limit_cases) {
    SCOPED_TRACE(c.what);
    RunResult result = run_source(c.source, {}, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, c.line);
  }
}

// Programs that go wrong: each run ends, with status 2 and the line's start
// and place as given.
struct FaultCase {
  const char* what;
  const char* source;
  std::vector<std::string> args;
  const char* begins;  // standard error's start
  const char* ends;    // and its end
};

// The serial interrupt's routine never clears TI: it is entered again after
// every RETI. It spends about 400 of every 410 cycles in its delay loop.
constexpr const char* STORM =
    "        org 0\n        ljmp start\n        org 23h\n        ljmp isr\n        org 30h\n"
    "start:  setb es\n        setb ea\n        setb ti\nidle:   sjmp idle\n"
    "isr:    mov r7,#200\nwait:   djnz r7,wait\n        reti\n";

// clang-format off
const FaultCase fault_cases[] = {
    // acall pushes two bytes: from SP 07h the 125th call goes past FFh (the 61st past 7Fh on the 8031).
    {"a stack that wraps (8032)", "        org 0\nrecurse: acall recurse\n", {},
     "korvax-run: the stack ran past the internal RAM (SP ", "), at PC 0000h (p.asm:2)\n"},
    {"a stack that wraps (8031)", "        org 0\nrecurse: acall recurse\n", {"-8031"},
     "korvax-run: the stack ran past the internal RAM (SP ", "), at PC 0000h (p.asm:2)\n"},
    {"an interrupt storm", STORM, {"--limit", "10ms"},
     "korvax-run: limit of 10000 machine cycles reached before the stop condition, at PC ",
     ", in an interrupt routine\n"},
    {"the undefined opcode", "        org 0\n        nop\n        db 0a5h\n", {},
     "korvax-run: undefined opcode A5h at PC 0001h", "\n"},
    {"code run past its end", "        org 0\n        nop\n", {}, "korvax-run: the program ran outside its code, at PC 0001h",
     "\n"},
};
// clang-format on

TEST(KorvaxRun, FaultsAndStormsEndWithStatusTwoAndAClearLine) {
  for (const FaultCase& c : fault_cases) {
    SCOPED_TRACE(c.what);
    RunResult result = run_source(c.source, {}, c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors.rfind(c.begins, 0), 0u) << result.errors;
    std::string ends = c.ends;
    EXPECT_TRUE(result.errors.size() >= ends.size() &&
                result.errors.compare(result.errors.size() - ends.size(), ends.size(), ends) == 0)
        << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  }
}

// ---- Programs that cannot be made, and usage errors: status 1 ----

TEST(KorvaxRun, AProgramWithErrorsIsNotRunAndItsErrorFileGoesToStandardError) {
  const char* source = "        org 0\n        mov a,#1\n        add a,@r2\n        mov p1,a\nhalt:   sjmp halt\n";
  std::string dir = folder_with({{"bad.asm", source}});
  // korvax itself, in a folder of its own, writes the error file to compare with.
  std::string reference = folder_with({{"bad.asm", source}});
  ASSERT_EQ(run_program(reference, KORVAX_BINARY, {"bad.asm", "-e", "-l", "-qx"}).status, 1);
  std::string error_file = read_file(reference + "/bad.err");
  ASSERT_NE(error_file.find("Illegal Operand"), std::string::npos) << error_file;

  RunResult result = korvax_run(dir, {"bad", "--dump"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, error_file + "korvax-run: bad.asm: 1 error(s); the program is not run\n");
  // The assembly in memory leaves nothing beside the source.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

struct UsageCase {
  std::vector<std::string> args;
  const char* message;  // the first line of standard error; "" for the usage text alone
  bool usage;           // the usage text follows
};

// clang-format off
const UsageCase usage_cases[] = {
    {{}, "", true},
    {{"--cycles", "5"}, "korvax-run: no program named\n", true},
    {{"p.asm", "--bogus"}, "korvax-run: unknown option --bogus (see korvax-run --help)\n", true},
    {{"p.asm", "q.asm"}, "korvax-run: one program only: p.asm and q.asm\n", true},
    {{"p.asm", "--until"}, "korvax-run: --until needs a value\n", true},
    {{"p.asm", "--cycles", "0"}, "korvax-run: '0' is not a value --cycles takes (see korvax-run --help)\n", true},
    {{"p.asm", "--cycles", "12k"}, "korvax-run: '12k' is not a value --cycles takes (see korvax-run --help)\n", true},
    {{"p.asm", "--seconds", "-1"}, "korvax-run: '-1' is not a value --seconds takes (see korvax-run --help)\n", true},
    {{"p.asm", "--pin", "P4.0=0"}, "korvax-run: 'P4.0=0' is not a value --pin takes (see korvax-run --help)\n", true},
    {{"p.asm", "--pin", "P3.2=0@soon"},
     "korvax-run: 'P3.2=0@soon' is not a value --pin takes (see korvax-run --help)\n", true},
    {{"p.asm", "--dump-xram", "20-10"},
     "korvax-run: '20-10' is not a value --dump-xram takes (see korvax-run --help)\n", true},
    {{"p.asm", "--dump-xram", "0-10000h"},
     "korvax-run: '0-10000h' is not a value --dump-xram takes (see korvax-run --help)\n", true},
    {{"p.asm", "--crystal", "5"},
     "korvax-run: --crystal takes a frequency in Hz from 1000 to 1e9, such as 11059200 or 11.0592M, not 5\n", true},
    // Words that parse but name nothing the run has.
    {{"missing"}, "korvax-run: cannot read missing.asm\n", false},
    {{"missing.obj"}, "korvax-run: cannot read missing.obj\n", false},
    {{"p.asm", "--until", "nowhere"}, "korvax-run: --until nowhere is neither an address nor a label of p.asm\n", false},
    {{"p.asm", "--vcd-sfr", "NOPE"}, "korvax-run: --vcd-sfr NOPE is not an SFR of the chip\n", false},
    {{"p.asm", "--vcd", "no/such/folder/p.vcd"}, "korvax-run: cannot write no/such/folder/p.vcd\n", false},
};
// clang-format on

TEST(KorvaxRun, UsageErrorsEndWithStatusOneAndAMessage) {
  std::string dir = folder_with({{"p.asm", COUNTING}});
  for (const UsageCase& c : usage_cases) {
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    SCOPED_TRACE("korvax-run" + words);
    RunResult result = korvax_run(dir, c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    std::string message = c.message;
    EXPECT_EQ(result.errors.substr(0, message.size()), message) << result.errors;
    if (c.usage)
      EXPECT_EQ(result.errors.substr(message.size(), std::string(USAGE_START).size()), USAGE_START) << result.errors;
    else
      EXPECT_EQ(result.errors, message);
  }
  RunResult help = korvax_run(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind(USAGE_START, 0), 0u) << help.output;
  EXPECT_EQ(help.errors, "");
}

// Object files given by name are read strictly: the first fault, with its line.
struct ObjectCase {
  const char* what;
  const char* name;
  const char* text;
  const char* message;
};

// clang-format off
const ObjectCase object_cases[] = {
    {"overlapping records", "o.hex", ":020000000000FE\n:02000100E4FF1A\n:00000001FF\n",
     "korvax-run: o.hex, line 2: the byte at 0001h was already loaded by line 1\n"},
    {"code past FFFFh", "o.obj", ":04FFFE0001020304F5\n:00000001FF\n",
     "korvax-run: o.obj, line 1: 4 bytes at FFFEh reach past FFFFh, outside the 64 KiB of code memory\n"},
    {"a bad checksum", "o.hex", ":020000000000FE\n:0200020080FE7F\n:00000001FF\n",
     "korvax-run: o.hex, line 2: checksum is 7Fh, the record's bytes give 7Eh\n"},
    {"a record after the end", "o.ihx", ":00000001FF\n:020000000000FE\n",
     "korvax-run: o.ihx, line 2: a record after the end record\n"},
    {"not a record", "o.hex", "hello\n", "korvax-run: o.hex, line 1: a record begins with ':'\n"},
};
// clang-format on

TEST(KorvaxRun, FaultyObjectFilesAreRefusedWithTheirLine) {
  for (const ObjectCase& c : object_cases) {
    SCOPED_TRACE(c.what);
    std::string dir = folder_with({{c.name, c.text}});
    RunResult result = korvax_run(dir, {c.name});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, c.message);
  }
  // A source whose orgs overlap: korvax writes both records, korvax-run refuses them.
  std::string dir =
      folder_with({{"p.asm", "        org 0\n        nop\n        nop\n        org 1\n        mov a,#1\n"}});
  RunResult result = korvax_run(dir, {"p.asm"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors,
            "korvax-run: the object file of p.asm, line 2: the byte at 0001h was already loaded by line 1\n");
}

// ---- The state dump ----

// Bank 1 selected; 7Ah + 46h = C0h sets AC and OV (two positives give a
// negative), not CY; A ends as 07h (three ones: P set). 18 cycles to `halt`
// at 001Bh, and its one round: 20 cycles, 14 instructions.
// clang-format off
constexpr const char* STATE_PROGRAM =
    "        org 0\n"
    "        mov sp,#40h\n"       // 0000h 75 81 40  2 cycles
    "        setb rs0\n"          // 0003h D2 D3     1
    "        mov r0,#30h\n"       // 0005h 78 30     1  (08h)
    "        mov r7,#0a5h\n"      // 0007h 7F A5     1  (0Fh)
    "        mov a,#7ah\n"        // 0009h 74 7A     1
    "        add a,#46h\n"        // 000Bh 24 46     1
    "        mov @r0,a\n"         // 000Dh F6        1  (30h)
    "        mov b,#3\n"          // 000Eh 75 F0 03  2
    "        push b\n"            // 0011h C0 F0     2  (41h)
    "        mov dptr,#1234h\n"   // 0013h 90 12 34  2
    "        mov a,#7\n"          // 0016h 74 07     1
    "        movx @dptr,a\n"      // 0018h F0        2
    "        setb f0\n"           // 0019h D2 D5     1
    "halt:   sjmp halt\n";        // 001Bh 80 FE     2
// clang-format on

// The dump of STATE_PROGRAM with `rows` rows of internal RAM.
std::string expected_state(int rows, const std::string& timer2, const std::string& xram) {
  std::string text =
      "PC 001B\n"
      "A 07  B 03  PSW 6D  SP 41  DPTR 1234\n"
      "CY 0  AC 1  F0 1  RS1 0  RS0 1  OV 1  P 1\n"
      "BANK 1  R0 30  R1 00  R2 00  R3 00  R4 00  R5 00  R6 00  R7 A5\n"
      "CYCLES 20\n"
      "INSTRUCTIONS 14\n"
      "TIME 0.000020000\n"
      "IRAM 00: 00 00 00 00 00 00 00 00 30 00 00 00 00 00 00 A5\n"
      "IRAM 10:" +
      std::string(ZERO_ROW) + "IRAM 20:" + ZERO_ROW +
      "IRAM 30: C0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
      "IRAM 40: 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
  const char* const row_names[] = {"50", "60", "70", "80", "90", "A0", "B0", "C0", "D0", "E0", "F0"};
  for (int row = 5; row < rows; ++row) text += std::string("IRAM ") + row_names[row - 5] + ":" + ZERO_ROW;
  text +=
      "SFR P0 FF SP 41 DPL 34 DPH 12 PCON 00 TCON 00 TMOD 00 TL0 00 TL1 00 TH0 00 TH1 00 P1 FF SCON 00 SBUF 00 "
      "P2 FF IE 00 P3 FF IP 00 " +
      timer2 + "PSW 6D ACC 07 B 03\n";
  return text + xram;
}

TEST(KorvaxRun, DumpGivesTheStateWorkedOutByHand) {
  std::string dir = folder_with({{"state.asm", STATE_PROGRAM}});
  const std::string xram =
      "XRAM 1234: 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
      "XRAM 1244: 00 00\n"
      "XRAM 1230: 00 00 00 00\n";
  const std::string timer2 = "T2CON 00 RCAP2L 00 RCAP2H 00 TL2 00 TH2 00 ";

  RunResult to_file =
      korvax_run(dir, {"state.asm", "--dump=state.txt", "--dump-xram", "0x1234-0x1245", "--dump-xram", "1230h-1233h"});
  EXPECT_EQ(to_file.status, 0) << to_file.errors;
  EXPECT_EQ(to_file.errors, "");
  EXPECT_EQ(read_file(dir + "/state.txt"), expected_state(16, timer2, xram));

  RunResult to_errors = korvax_run(dir, {"state.asm", "--dump"});
  EXPECT_EQ(to_errors.status, 0);
  EXPECT_EQ(to_errors.errors, expected_state(16, timer2, ""));

  // The 8031: 128 bytes of internal RAM and no timer 2.
  RunResult small = korvax_run(dir, {"state.asm", "-8031", "--dump"});
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.errors, expected_state(8, "", ""));

  // The object file korvax writes runs to the same state.
  ASSERT_EQ(run_program(dir, KORVAX_BINARY, {"state.asm", "-o", "-qx"}).status, 0);
  RunResult object = korvax_run(dir, {"state.obj", "--dump"});
  EXPECT_EQ(object.status, 0);
  EXPECT_EQ(object.errors, expected_state(16, timer2, ""));
}

// ---- The serial port and the pins ----

TEST(KorvaxRun, UartBytesGoToStandardOutputExactly) {
  std::string dir = make_temp_dir("korvax_run");
  fs::copy_file(std::string(KORVAX_SOURCE_DIR) + "/examples/hello_uart.asm", dir + "/hello_uart.asm");
  RunResult result = korvax_run(dir, {"hello_uart.asm", "--crystal", "11.0592M"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, "Hello from the 8051!\r\n");
  EXPECT_EQ(result.errors, "");
}

// Echoes each byte it receives until a 0 byte, at 57600 baud (SMOD, TH1 FFh
// at 11.0592 MHz), then stops in a jump to itself.
constexpr const char* ECHO =
    "        org 0\n        mov scon,#50h\n        mov tmod,#20h\n        mov th1,#0ffh\n        mov tl1,#0ffh\n"
    "        orl pcon,#80h\n        setb tr1\n"
    "next:   jnb ri,next\n        clr ri\n        mov a,sbuf\n        jz done\n        mov sbuf,a\n"
    "sent:   jnb ti,sent\n        clr ti\n        sjmp next\n"
    "done:   sjmp done\n";

TEST(KorvaxRun, StandardInputFeedsTheReceiver) {
  // Every byte value but 0, more of them than one read of standard input takes.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 255 + 1);
  std::string dir = folder_with({{"echo.asm", ECHO}, {"input", bytes + '\0' + "after the end"}});
  // Through a pipe, and from the file itself as the shell's < gives it.
  RunResult piped = korvax_run(dir, {"echo.asm", "--crystal", "11.0592M"}, dir + "/input");
  RunResult redirected = run_program(
      dir, "sh", {"-c", std::string("exec '") + KORVAX_RUN_BINARY + "' echo.asm --crystal 11.0592M < input"});
  for (const RunResult& result : {piped, redirected}) {
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output.size(), bytes.size());
    EXPECT_TRUE(result.output == bytes) << "the echo differs from the input";
    EXPECT_EQ(result.errors, "");
  }
}

// INT0 edge-triggered counts its interrupts in R2; timer 0 counts falling
// edges at T0 (P3.4). The jump to itself waits for interrupts until --seconds.
constexpr const char* COUNTERS =
    "        org 0\n        ljmp start\n        org 3\n        inc r2\n        reti\n        org 30h\n"
    "start:  setb it0\n        setb ex0\n        setb ea\n        mov tmod,#5\n        setb tr0\n"
    "idle:   sjmp idle\n";

TEST(KorvaxRun, PinsDriveTheExternalInterruptAndACounter) {
  std::string dir = folder_with({{"count.asm", COUNTERS}});
  // Three falling edges at INT0, two at T0; each line stays at its last level.
  RunResult result = korvax_run(
      dir, {"count.asm", "--seconds",    "1ms",   "--dump",         "--pin", "P3.2=0@100us",  "--pin", "P3.2=1@150us",
            "--pin",     "P3.2=0@200us", "--pin", "P3.2=1@250us",   "--pin", "P3.2=0@300us",  "--pin", "P3.4=0@10us",
            "--pin",     "p3.4=1@20us",  "--pin", "P3.4=0@0.00003", "--pin", "P3.4=1@40000ns"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(dump_value(result.errors, "BANK", "R2"), "03") << result.errors;
  EXPECT_EQ(dump_value(result.errors, "SFR", "TL0"), "02") << result.errors;
  EXPECT_EQ(dump_value(result.errors, "SFR", "P3"), "FB") << "P3.2 is still held low";

  // Without the pins nothing is counted.
  RunResult quiet = korvax_run(dir, {"count.asm", "--seconds", "1ms", "--dump"});
  EXPECT_EQ(dump_value(quiet.errors, "BANK", "R2"), "00");
  EXPECT_EQ(dump_value(quiet.errors, "SFR", "TL0"), "00");
}

TEST(KorvaxRun, TheSameRunGivesTheSameBytes) {
  std::string dir = folder_with({{"count.asm", COUNTERS}});
  fs::copy_file(std::string(KORVAX_SOURCE_DIR) + "/examples/hello_uart.asm", dir + "/hello_uart.asm");
  const std::vector<std::vector<std::string>> runs = {
      {"count.asm", "--seconds", "2ms", "--pin", "P3.2=0@100us", "--pin", "P3.2=1@150us", "--pin", "P3.4=0@10us",
       "--vcd-sfr", "TL0", "--vcd-sfr", "IE"},
      {"hello_uart.asm", "--vcd-sfr", "SBUF", "--vcd-sfr", "SCON", "--crystal", "11.0592M"},
  };
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(run[0]);
    std::vector<std::string> files[2];
    for (int time = 0; time < 2; ++time) {
      std::vector<std::string> args = run;
      std::string name = std::to_string(time);
      args.insert(args.end(), {"--vcd", name + ".vcd", "--dump=" + name + ".txt", "--dump-xram", "0-1fh"});
      RunResult result = korvax_run(dir, args);
      ASSERT_EQ(result.status, 0) << result.errors;
      files[time] = {result.output, read_file(dir + "/" + name + ".vcd"), read_file(dir + "/" + name + ".txt")};
    }
    EXPECT_GT(files[0][1].size(), 1000u);
    EXPECT_TRUE(files[0] == files[1]) << "two runs differ";
  }
}

// ---- The Value Change Dump ----

// The header's declarations by identifier, and the checks a viewer makes:
// one timescale, declared identifiers only, time stamps that increase.
struct VcdFile {
  std::map<std::string, std::string> names;  // identifier to name
  std::map<std::string, int> widths;
  std::vector<std::uint64_t> times;
  std::set<std::string> initial;  // identifiers given a value in $dumpvars
  std::string timescale;
  std::vector<std::string> faults;
};

VcdFile read_vcd(const std::string& text) {
  VcdFile vcd;
  std::istringstream words(text);
  bool definitions = true, in_dumpvars = false;
  for (std::string word; words >> word;) {
    if (definitions) {
      if (word == "$timescale") {
        std::string part;
        while (words >> part && part != "$end") vcd.timescale += (vcd.timescale.empty() ? "" : " ") + part;
      } else if (word == "$var") {
        std::string type, id, name, end;
        int width = 0;
        words >> type >> width >> id >> name >> end;
        if (end != "$end" || vcd.names.count(id)) vcd.faults.push_back("a bad or repeated $var " + id);
        vcd.names[id] = name;
        vcd.widths[id] = width;
      } else if (word == "$enddefinitions") {
        words >> word;
        definitions = false;
      }
      continue;
    }
    if (word == "$dumpvars") {
      in_dumpvars = true;
    } else if (word == "$end") {
      in_dumpvars = false;
    } else if (word[0] == '#') {
      std::uint64_t time = std::stoull(word.substr(1));
      if (!vcd.times.empty() && time <= vcd.times.back()) vcd.faults.push_back("time " + word + " does not increase");
      vcd.times.push_back(time);
    } else {
      std::string id;
      if (word[0] == 'b') {
        words >> id;
        vcd.faults.push_back("a vector " + word + " " + id + ", which sigrok cannot read");
      } else {
        id = word.substr(1);
        if ((word[0] != '0' && word[0] != '1') || vcd.widths[id] != 1) vcd.faults.push_back("a bad value " + word);
      }
      if (!vcd.names.count(id)) vcd.faults.push_back("an undeclared identifier " + id);
      if (in_dumpvars) vcd.initial.insert(id);
    }
  }
  if (definitions) vcd.faults.push_back("no $enddefinitions");
  return vcd;
}

TEST(KorvaxRun, VcdHeaderDeclaresEveryPinAndTheChosenSfrs) {
  std::string dir = make_temp_dir("korvax_run");
  fs::copy_file(std::string(KORVAX_SOURCE_DIR) + "/examples/blink.asm", dir + "/blink.asm");
  RunResult result =
      korvax_run(dir, {"blink.asm", "--seconds", "1.2", "--vcd", "blink.vcd", "--vcd-sfr", "TH0", "--vcd-sfr", "p1"});
  ASSERT_EQ(result.status, 0) << result.errors;
  std::string text = read_file(dir + "/blink.vcd");
  VcdFile vcd = read_vcd(text);
  EXPECT_TRUE(vcd.faults.empty()) << vcd.faults.front();
  EXPECT_EQ(vcd.timescale, "1 ns");
  EXPECT_NE(text.find("$scope module mcs51 $end"), std::string::npos);
  std::set<std::string> names;
  for (const auto& [id, name] : vcd.names) names.insert(name);
  std::set<std::string> expected;
  for (const char* sfr : {"TH0", "p1"})
    for (int bit = 0; bit < 8; ++bit) expected.insert(sfr + ("." + std::to_string(bit)));
  for (int port = 0; port < 4; ++port)
    for (int bit = 0; bit < 8; ++bit) expected.insert("P" + std::to_string(port) + "." + std::to_string(bit));
  EXPECT_EQ(names, expected);
  EXPECT_EQ(vcd.initial.size(), vcd.names.size()) << "$dumpvars gives every value at time 0";
  ASSERT_FALSE(vcd.times.empty());
  EXPECT_EQ(vcd.times.front(), 0u);
  EXPECT_EQ(vcd.times.back(), 1'200'000'000u) << "the last stamp is the end of the run";
}

// blink.asm toggles P1.0 every 500 ms (ten timer overflows of 50,000 cycles
// and the few cycles of reloading between them); sigrok-cli reads the file
// and samples the pin at 1 kHz.
TEST(KorvaxRun, SigrokReadsTheVcdAndBlinkTogglesEveryHalfSecond) {
  REQUIRE_PROGRAM("sigrok-cli", "sigrok-cli");
  std::string dir = make_temp_dir("korvax_run");
  fs::copy_file(std::string(KORVAX_SOURCE_DIR) + "/examples/blink.asm", dir + "/blink.asm");
  // With an SFR traced too: its bits are wires sigrok reads as well.
  RunResult run = korvax_run(dir, {"blink.asm", "--seconds", "2.1", "--vcd", "blink.vcd", "--vcd-sfr", "TH0"});
  ASSERT_EQ(run.status, 0) << run.errors;

  RunResult read =
      run_program(dir, "sigrok-cli", {"-I", "vcd:downsample=1000000", "-i", "blink.vcd", "-C", "P1.0", "-O", "bits"});
  ASSERT_EQ(read.status, 0) << read.errors;
  EXPECT_NE(read.output.find("samplerate: 1000"), std::string::npos) << read.output;
  std::string samples;
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("P1.0:", 0) != 0) continue;
    for (char c : line.substr(5))
      if (c == '0' || c == '1') samples += c;
  }
  ASSERT_GE(samples.size(), 2099u) << read.output;
  // The first toggle comes 6 us after reset, before the first sample: the
  // samples begin low. Every run but the last (cut by --seconds) is whole.
  EXPECT_EQ(samples[0], '0');
  std::vector<std::size_t> runs;
  for (std::size_t at = 0; at < samples.size();) {
    std::size_t end = samples.find_first_not_of(samples[at], at);
    if (end == std::string::npos) end = samples.size();
    runs.push_back(end - at);
    at = end;
  }
  ASSERT_EQ(runs.size(), 5u);
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    EXPECT_GE(runs[i], 500u) << "run " << i;
    EXPECT_LE(runs[i], 501u) << "run " << i;
  }
}

}  // namespace
