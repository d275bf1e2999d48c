// How a korvax-run fuzz input is run on the simulator: what an object file
// and the outside can give a program, held to the properties a run must keep.
// Shared by the fuzz target and the replay of its findings.
//
// The input: an option byte (bits 0-1 the chip, bit 2 raw code bytes instead
// of Intel HEX text, bits 3-4 the crystal, bit 5 every record's checksum
// made right, so that a mutated record still reaches the checks after it,
// bit 6 a breakpoint and watches at the address the input's last two bytes
// give, as --until and a debugger set them), a pin byte (bit i pulses the
// i-th of pulsed_pins low and high again, twice), then the program; a line
// "%%" after it starts the bytes the UART receives.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/history.h"
#include "sim/machine.h"
#include "sim/object_loader.h"
#include "sim/state_dump.h"
#include "sim/vcd_writer.h"

constexpr std::uint64_t RUN_FUZZ_CYCLES = 8000;
constexpr std::uint64_t RUN_FUZZ_INTERVAL = 1024;  // the history's snapshots: a few, with replays between
constexpr const char* RUN_FUZZ_UART_MARKER = "\n%%\n";

struct RunFuzzInput {
  sim::Chip chip;
  double crystal_hz;
  bool raw;
  bool repair;
  bool watch;
  std::uint16_t address;  // of the breakpoint and the watches
  std::uint8_t pins;
  std::string program;
  std::string uart;
};

inline RunFuzzInput split_run_fuzz_input(const std::uint8_t* data, std::size_t size) {
  static const sim::Chip chips[] = {sim::Chip::I8032, sim::Chip::I8031, sim::Chip::C80535, sim::Chip::C80537};
  static const double crystals[] = {12e6, 11.0592e6, 24e6, 1e6};
  RunFuzzInput input{sim::Chip::I8032, 12e6, false, false, false, 0, 0, "", ""};
  if (size > 0) {
    input.chip = chips[data[0] & 3];
    input.raw = (data[0] & 4) != 0;
    input.repair = (data[0] & 0x20) != 0;
    input.watch = (data[0] & 0x40) != 0;
    input.crystal_hz = crystals[(data[0] >> 3) & 3];
  }
  if (size > 1) input.pins = data[1];
  if (size > 1) input.address = static_cast<std::uint16_t>(data[size - 2] << 8 | data[size - 1]);
  std::string rest = size > 2 ? std::string(reinterpret_cast<const char*>(data) + 2, size - 2) : std::string();
  std::size_t marker = rest.find(RUN_FUZZ_UART_MARKER);
  input.program = rest.substr(0, marker);
  if (marker != std::string::npos) input.uart = rest.substr(marker + std::strlen(RUN_FUZZ_UART_MARKER));
  return input;
}

// Each line of ':' and hexadecimal digit pairs with its last pair set to the
// checksum of the others.
inline std::string with_checksums(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    bool pairs = line.size() >= 3 && line[0] == ':' && line.size() % 2 == 1 &&
                 line.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string::npos;
    if (pairs) {
      unsigned sum = 0;
      for (std::size_t i = 1; i + 2 < line.size(); i += 2)
        sum += static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16));
      static const char digits[] = "0123456789ABCDEF";
      unsigned checksum = (0x100 - (sum & 0xFF)) & 0xFF;
      line[line.size() - 2] = digits[checksum >> 4];
      line[line.size() - 1] = digits[checksum & 15];
    }
    out += line;
    if (end < text.size()) out += '\n';
  }
  return out;
}

// The external interrupts, the counter inputs of timers 0-2, T2EX, RXD and a
// plain input.
struct PulsedPin {
  std::uint8_t port, bit;
};
constexpr PulsedPin pulsed_pins[] = {{3, 2}, {3, 3}, {3, 4}, {3, 5}, {1, 0}, {1, 1}, {3, 0}, {0, 7}};

// Two low pulses on each chosen pin, at cycles that differ from pin to pin.
inline std::vector<sim::PinEvent> run_fuzz_pins(std::uint8_t chosen) {
  std::vector<sim::PinEvent> events;
  for (std::uint64_t i = 0; i < std::size(pulsed_pins); ++i) {
    if (!((chosen >> i) & 1)) continue;
    const PulsedPin& pin = pulsed_pins[i];
    for (std::uint64_t pulse = 0; pulse < 2; ++pulse) {
      std::uint64_t start = 40 * (i + 1) + pulse * 3000;
      events.push_back({start, pin.port, pin.bit, 0});
      events.push_back({start + 5 + 200 * i, pin.port, pin.bit, 1});
    }
  }
  return events;
}

// What a run shows: the UART's bytes out, the VCD text with two SFRs, the
// watched accesses.
class RunFuzzRecorder : public sim::Observer {
 public:
  explicit RunFuzzRecorder(sim::Machine& machine) : file_(::open_memstream(&buffer_, &size_)) {
    vcd_ = new sim::VcdWriter(file_, machine, {{"TL0", sim::TL0}, {"SCON", sim::SCON}});
  }
  ~RunFuzzRecorder() override {
    delete vcd_;
    std::fclose(file_);
    std::free(buffer_);
  }
  RunFuzzRecorder(const RunFuzzRecorder&) = delete;
  RunFuzzRecorder& operator=(const RunFuzzRecorder&) = delete;

  void pins_changed(int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override {
    vcd_->pins_changed(port, old_pins, pins, cycle);
  }
  void uart_sent(std::uint8_t byte, std::uint64_t) override { sent += static_cast<char>(byte); }
  void retired(std::uint16_t, std::uint64_t cycle) override { vcd_->sample_sfrs(cycle); }
  bool accessed(sim::Space space, std::uint16_t address, bool write, std::uint8_t value) override {
    char line[32];
    std::snprintf(line, sizeof line, "%d %04X %d %02X\n", static_cast<int>(space), address, write ? 1 : 0, value);
    accesses += line;
    return false;
  }
  std::string finish(std::uint64_t cycle) {
    vcd_->finish(cycle);
    std::fflush(file_);
    return std::string(buffer_, size_);
  }
  std::string sent;
  std::string accesses;

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
  sim::VcdWriter* vcd_;
};

// The machine loaded with the input's program and inputs; false (with `fault`
// set when the loader broke its own rules) when the program does not load.
inline bool load_run_fuzz_input(const RunFuzzInput& input, sim::Machine& machine, std::string& fault) {
  sim::CodeImage image;
  if (input.raw) {
    std::size_t size = std::min<std::size_t>(input.program.size(), sim::CODE_SIZE);
    for (std::size_t i = 0; i < size; ++i) {
      image.bytes[i] = static_cast<std::uint8_t>(input.program[i]);
      image.loaded[i] = true;
    }
  } else {
    std::string error;
    if (!sim::read_intel_hex(input.repair ? with_checksums(input.program) : input.program, image, error)) {
      if (error.rfind("line ", 0) != 0) fault = "a loader message without its line: " + error;
      return false;
    }
  }
  machine.load(image.bytes, image.loaded);
  machine.schedule_pins(run_fuzz_pins(input.pins));
  machine.add_uart_input(reinterpret_cast<const std::uint8_t*>(input.uart.data()), input.uart.size());
  if (input.watch) {
    machine.set_breakpoint(input.address, true);
    const std::uint8_t low = static_cast<std::uint8_t>(input.address);
    machine.watch(sim::Space::DATA, low, true);
    machine.watch(sim::Space::SFR, static_cast<std::uint8_t>(low | 0x80), true);
    machine.watch(sim::Space::XDATA, input.address, true);
    machine.watch(sim::Space::CODE, input.address, true);
  }
  return true;
}

// The state a test compares: the dump and the whole external RAM.
inline std::string run_fuzz_state(const sim::Machine& machine) {
  return sim::dump_state(machine, {}) +
         std::string(reinterpret_cast<const char*>(machine.s.xram), sizeof machine.s.xram);
}

// Runs the input twice and returns the first broken property, or "": a
// bounded run that stops within a step of its limit; the same run again,
// step by step, giving the same state, UART bytes, watched accesses and VCD
// text; and the first run's history, gone back to a step the input chooses,
// holding the state the second run had after as many steps.
inline std::string run_fuzz_fault(const std::uint8_t* data, std::size_t size) {
  const RunFuzzInput input = split_run_fuzz_input(data, size);
  std::string fault;
  std::string states[2], sent[2], accesses[2], vcd[2], at_target;
  std::uint64_t target = 0;
  const std::uint64_t choice = size > 2 ? data[size - 3] : 0;
  sim::Machine first(input.chip, input.crystal_hz);
  sim::History history(first, RUN_FUZZ_INTERVAL);
  for (int round = 0; round < 2; ++round) {
    sim::Machine second(input.chip, input.crystal_hz);
    sim::Machine& machine = round == 0 ? first : second;
    if (!load_run_fuzz_input(input, machine, fault)) return fault;
    RunFuzzRecorder recorder(machine);
    machine.set_observer(&recorder);
    machine.observe_instructions(true);
    sim::Event event = sim::Event::NONE;
    if (round == 0) {
      history.clear();
      event = history.run(RUN_FUZZ_CYCLES);
      target = history.position() * choice / 256;
    } else {
      for (std::uint64_t steps = 0; machine.s.cycles < RUN_FUZZ_CYCLES && event == sim::Event::NONE; ++steps) {
        if (steps == target) at_target = run_fuzz_state(machine);
        event = machine.step();
        if (event == sim::Event::NONE && machine.breakpoint(machine.s.pc)) event = sim::Event::BREAKPOINT;
      }
      if (at_target.empty()) at_target = run_fuzz_state(machine);
    }
    // A step is at most an instruction of 4 cycles and an interrupt's call of 2.
    constexpr std::uint64_t LONGEST_STEP = 4 + 2;
    if (machine.s.cycles >= RUN_FUZZ_CYCLES + LONGEST_STEP) return "the run went past its limit";
    if (event == sim::Event::NONE && machine.s.cycles < RUN_FUZZ_CYCLES)
      return "the run stopped early without a reason";
    states[round] = run_fuzz_state(machine);
    sent[round] = recorder.sent;
    accesses[round] = recorder.accesses;
    vcd[round] = recorder.finish(machine.s.cycles);
    machine.set_observer(nullptr);
  }
  if (states[0] != states[1]) return "the same run gave another state";
  if (sent[0] != sent[1]) return "the same run sent other UART bytes";
  if (accesses[0] != accesses[1]) return "the same run saw other accesses to the watched addresses";
  if (vcd[0] != vcd[1]) return "the same run wrote another VCD file";
  if (!history.go_to(target)) return "the history did not reach back to step " + std::to_string(target);
  if (run_fuzz_state(first) != at_target)
    return "going back to step " + std::to_string(target) + " gave another state than running to it";
  return "";
}
