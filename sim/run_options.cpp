/*
 * Turns korvax-run's argument words into a RunOptions, or into one error message at the first
 * wrong word it meets. The small parsers each take a whole string and return false if it does not
 * fit; parse_run_options picks one by option word and writes the error. The words are gone through
 * twice, first for the crystal, then for the rest. Times stay in seconds until the second pass
 * ends, when cycles_of turns them into machine cycles. After a failure the options may be partly
 * filled.
 */
#include "sim/run_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sim {

// The defaults here are only text: 100000000 repeats DEFAULT_LIMIT_CYCLES and 12000000 the initial
// crystal_hz of RunOptions, so they must change together.
const char* const RUN_USAGE =
    "usage: korvax-run PROGRAM[.asm] [-8031|-8032|-80535|-80537] [-c] [options]\n"
    "  --until LABEL|ADDRESS   stop when the PC reaches it\n"
    "  --cycles N              stop after N machine cycles\n"
    "  --seconds T             stop after T of simulated time (2.5, 500ms, 100us)\n"
    "  --limit N|T             fail when this comes first (default 100000000 cycles)\n"
    "  --crystal HZ            the oscillator (default 12000000; 11.0592M)\n"
    "  --pin P3.2=0[@T]        drive a pin from time T on (default 0)\n"
    "  --vcd FILE              write the port pins as a Value Change Dump\n"
    "  --vcd-sfr NAME          add an SFR to the dump (repeatable)\n"
    "  --dump[=FILE]           print the final state (default: standard error)\n"
    "  --dump-xram FIRST-LAST  add an XRAM range to the final state\n"
    "A program also stops when it jumps to itself with no interrupt enabled.\n"
    "Status: 0 stopped as asked, 1 the program could not be made, 2 limit or fault.\n";

namespace {

struct Unit {
  const char* suffix;
  double seconds;
};
// Longest suffixes first, so that "ms" is not read as "s".
constexpr Unit time_units[] = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};

bool parse_number(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  double number = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so `end` must reach the end of the text:
  // "5x" fails. It also reads "inf" and "nan", which isfinite turns away.
  if (end != text.c_str() + text.size() || !std::isfinite(number) || number < 0) return false;
  *value = number;
  return true;
}

bool parse_count(const std::string& text, std::uint64_t* value) {
  // Eighteen digits stay below 10^18, which fits in 64 bits, so strtoull cannot overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool parse_frequency(const std::string& text, double* hz) {
  std::string digits = text;
  double scale = 1;
  // "11.0592M" leaves 11.0592 with a scale of 1e6, so 11059200 Hz.
  if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'k')) {
    scale = digits.back() == 'M' ? 1e6 : 1e3;
    digits.pop_back();
  }
  double value = 0;
  if (!parse_number(digits, &value) || value * scale < 1000 || value * scale > 1e9) return false;
  *hz = value * scale;
  return true;
}

// "P3.2=0@1ms"
bool parse_pin(const std::string& text, PinSetting* pin) {
  // The length test must come first, as the tests here and below index up to text[5]. "P3.2=0@1ms"
  // gives port 3, bit 2, level 0 and 0.001 seconds.
  if (text.size() < 6 || (text[0] != 'P' && text[0] != 'p') || text[2] != '.' || text[4] != '=') return false;
  if (text[1] < '0' || text[1] > '3' || text[3] < '0' || text[3] > '7' || (text[5] != '0' && text[5] != '1'))
    return false;
  pin->port = static_cast<std::uint8_t>(text[1] - '0');
  pin->bit = static_cast<std::uint8_t>(text[3] - '0');
  pin->level = static_cast<std::uint8_t>(text[5] - '0');
  pin->seconds = 0;
  if (text.size() == 6) return true;
  return text[6] == '@' && parse_time(text.substr(7), &pin->seconds);
}

bool parse_range(const std::string& text, XramRange* range) {
  std::size_t dash = text.find('-');
  std::uint16_t first = 0, last = 0;
  // Both ends belong to the range, so equal ends name one byte. dump_state relies on last not
  // being below first when it works out the length.
  if (dash == std::string::npos || !parse_address(text.substr(0, dash), &first) ||
      !parse_address(text.substr(dash + 1), &last) || last < first)
    return false;
  *range = {first, last};
  return true;
}

std::uint64_t cycles_of(double seconds, double crystal_hz) {
  // A machine cycle takes 12 oscillator periods: 100us at 11059200 Hz is 92.16 cycles, rounded to
  // 92. A very short time can round to 0, which the callers raise to 1.
  return static_cast<std::uint64_t>(std::llround(seconds * crystal_hz / 12.0));
}

}  // namespace

bool parse_time(const std::string& text, double* seconds) {
  for (const Unit& unit : time_units) {
    std::size_t length = std::strlen(unit.suffix);
    // The text must be longer than the suffix, so that something is left for the number. "500ms"
    // matches neither ns nor us, then ms, and gives 500 * 1e-3 = 0.5.
    if (text.size() > length && text.compare(text.size() - length, length, unit.suffix) == 0) {
      double value = 0;
      if (!parse_number(text.substr(0, text.size() - length), &value)) return false;
      *seconds = value * unit.seconds;
      return true;
    }
  }
  return parse_number(text, seconds);
}

bool parse_address(const std::string& text, std::uint16_t* address) {
  std::string digits = text;
  int base = 10;
  // "0x4D2" and "4D2h" both leave "4D2" in base 16, which is 1234. Only one mark is removed, so
  // "0x10h" fails on its h.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.pop_back();
    base = 16;
  }
  const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  // Six digits at most keep strtoul within its range, so the test against 0xFFFF sees the true
  // value.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of(allowed) != std::string::npos) return false;
  unsigned long value = std::strtoul(digits.c_str(), nullptr, base);
  if (value > 0xFFFF) return false;
  *address = static_cast<std::uint16_t>(value);
  return true;
}

bool parse_run_options(int argc, char** argv, RunOptions& options, std::string& error) {
  std::vector<std::string> words(argv, argv + argc);
  // The crystal first: the times below turn into cycles with it.
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == "--crystal" && !parse_frequency(words[i + 1], &options.crystal_hz)) {
      error = "--crystal takes a frequency in Hz from 1000 to 1e9, such as 11059200 or 11.0592M, not " + words[i + 1];
      return false;
    }
  double stop_seconds = -1, limit_seconds = -1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      options.help = true;
      // Help ends the parsing at once, so no program needs to be named.
      return true;
    }
    Chip chip;
    if (chip_of_option(word.c_str(), &chip)) {
      options.chip = chip;
      options.assembler.push_back(word);
      continue;
    }
    if (word == "-c") {
      options.assembler.push_back(word);
      continue;
    }
    if (word == "--dump") {
      options.dump = true;
      continue;
    }
    if (word.rfind("--dump=", 0) == 0) {
      options.dump = true;
      options.dump_file = word.substr(7);
      continue;
    }
    bool takes_value = word == "--until" || word == "--cycles" || word == "--seconds" || word == "--limit" ||
                       word == "--crystal" || word == "--pin" || word == "--vcd" || word == "--vcd-sfr" ||
                       word == "--dump-xram";
    if (takes_value) {
      // This also catches a --crystal that is the last word, which the first pass leaves out
      // because it needs a word after it.
      if (i + 1 >= words.size()) {
        error = word + " needs a value";
        return false;
      }
      // Moving i onto the value keeps a value that starts with '-' from being read as an option.
      // --crystal has no branch below, since the first pass has stored its value.
      const std::string& value = words[++i];
      bool valid = true;
      if (word == "--until") {
        options.until = value;
      } else if (word == "--cycles") {
        valid = parse_count(value, &options.stop_cycles) && options.stop_cycles > 0;
      } else if (word == "--seconds") {
        valid = parse_time(value, &stop_seconds) && stop_seconds > 0;
      } else if (word == "--limit") {
        // Digits alone are a cycle count, and other text is tried as a time: "500" is 500 cycles,
        // "500us" is a time.
        valid = parse_count(value, &options.limit_cycles) || (parse_time(value, &limit_seconds) && limit_seconds > 0);
        if (valid && limit_seconds > 0) options.limit_cycles = 0;
      } else if (word == "--pin") {
        PinSetting pin{};
        valid = parse_pin(value, &pin);
        if (valid) options.pins.push_back(pin);
      } else if (word == "--vcd") {
        options.vcd = value;
      } else if (word == "--vcd-sfr") {
        options.vcd_sfrs.push_back(value);
      } else if (word == "--dump-xram") {
        XramRange range{};
        valid = parse_range(value, &range);
        if (valid) options.dump_xram.push_back(range);
      }
      if (!valid) {
        error = "'" + value + "' is not a value " + word + " takes (see korvax-run --help)";
        return false;
      }
      continue;
    }
    if (!word.empty() && word[0] == '-') {
      error = "unknown option " + word + " (see korvax-run --help)";
      return false;
    }
    if (!options.program.empty()) {
      error = "one program only: " + options.program + " and " + word;
      return false;
    }
    options.program = word;
  }
  if (options.program.empty()) {
    error = "no program named";
    return false;
  }
  if (stop_seconds > 0) {
    std::uint64_t cycles = cycles_of(stop_seconds, options.crystal_hz);
    // The earlier stop wins: --cycles 1000 with --seconds 500us at 12 MHz gives 500. A time that
    // rounds to 0 becomes 1, because 0 means no stop; the limit below is kept above 0 too, where 0
    // means the default.
    if (options.stop_cycles == 0 || cycles < options.stop_cycles) options.stop_cycles = cycles > 0 ? cycles : 1;
  }
  if (limit_seconds > 0)
    options.limit_cycles = std::max<std::uint64_t>(1, cycles_of(limit_seconds, options.crystal_hz));
  return true;
}

}  // namespace sim
