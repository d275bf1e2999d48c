// korvax-run's command line: the program, the assembler's chip and case
// words, the stop conditions, the limit, the inputs and the outputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace sim {

struct XramRange {
  std::uint16_t first;
  std::uint16_t last;
};

// A pin level from a moment of simulated time on.
struct PinSetting {
  std::uint8_t port;
  std::uint8_t bit;
  std::uint8_t level;
  double seconds;
};

struct RunOptions {
  std::string program;                 // a source, or an object file (.obj, .hex, .ihx)
  std::vector<std::string> assembler;  // -8031 ... -80537, -c: passed to the assembly
  Chip chip = Chip::I8032;
  double crystal_hz = 12e6;
  std::string until;                  // a label or an address; empty for none
  std::uint64_t stop_cycles = 0;      // --cycles, --seconds; 0 for none
  std::uint64_t limit_cycles = 0;     // --limit; 0 for the default
  std::string vcd;                    // --vcd FILE
  std::vector<std::string> vcd_sfrs;  // --vcd-sfr NAME
  bool dump = false;                  // --dump[=FILE]
  std::string dump_file;              // empty: standard error
  std::vector<XramRange> dump_xram;   // --dump-xram FIRST-LAST
  std::vector<PinSetting> pins;       // --pin P3.2=0@1ms
  bool help = false;
};

// The limit when --limit is not given: 100 seconds at 12 MHz.
constexpr std::uint64_t DEFAULT_LIMIT_CYCLES = 100'000'000;

// Fills `options` from the arguments after the program name; false with
// `error` set when a word is wrong. Cycle counts from times need the
// crystal, so --crystal may stand anywhere.
[[nodiscard]] bool parse_run_options(int argc, char** argv, RunOptions& options, std::string& error);

// "500ms", "2.5", "1000us", "20ns", "3s": seconds; false when not a time.
[[nodiscard]] bool parse_time(const std::string& text, double* seconds);
// "1234", "0x4D2", "4D2h": false when not a number below 65536.
[[nodiscard]] bool parse_address(const std::string& text, std::uint16_t* address);

// The usage text.
extern const char* const RUN_USAGE;

}  // namespace sim
