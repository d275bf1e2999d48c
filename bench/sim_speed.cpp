// The simulator's speed: runs an object file (bench/sim_speed.asm assembled
// with korvax -o) on sim::Machine for a number of instructions, several
// times, and prints the instructions per second of each run and of the
// median one against the engine's target and against s51.
//
//   korvax-sim-speed PROGRAM.obj [MILLION_INSTRUCTIONS [RUNS]]   (default 500 and 3)
//
// Each run ends with the same state; its hash (FNV-1a over the PC, the
// cycle count, internal RAM, the SFRs and external RAM) lets a run of the
// WebAssembly build (bench/sim_wasm.mjs) and a run of another build of the
// engine show that they computed the same.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/object_loader.h"

namespace {

constexpr double TARGET = 50e6;                      // instructions per second, natively
constexpr double S51_LOW = 3.4e6, S51_HIGH = 4.8e6;  // s51 (ucsim 0.6.4) on the same machines
constexpr std::uint64_t CHUNK = 1u << 20;            // cycles per call of run()

std::uint64_t fnv(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

std::uint64_t state_hash(const sim::Machine& machine) {
  const sim::MachineState& s = machine.s;
  std::uint8_t head[10] = {static_cast<std::uint8_t>(s.pc), static_cast<std::uint8_t>(s.pc >> 8)};
  for (int i = 0; i < 8; ++i) head[2 + i] = static_cast<std::uint8_t>(s.cycles >> (8 * i));
  std::uint64_t hash = fnv(0xCBF29CE484222325ull, head, sizeof head);
  hash = fnv(hash, s.iram, sizeof s.iram);
  hash = fnv(hash, s.sfr, sizeof s.sfr);
  return fnv(hash, s.xram, sizeof s.xram);
}

struct Run {
  double seconds = 0;
  std::uint64_t instructions = 0;
  std::uint64_t cycles = 0;
  std::uint64_t hash = 0;
};

// Runs from reset until `instructions` have retired, in slices of cycles
// as a client with a user interface would.
bool run_once(sim::Machine& machine, std::uint64_t instructions, Run& run) {
  machine.reset();
  auto start = std::chrono::steady_clock::now();
  while (machine.s.instructions < instructions) {
    sim::Event event = machine.run(machine.s.cycles + CHUNK);
    if (event != sim::Event::NONE) {
      std::fprintf(stderr, "the program stopped with event %d at PC %04Xh\n", static_cast<int>(event), machine.s.pc);
      return false;
    }
  }
  auto end = std::chrono::steady_clock::now();
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.instructions = machine.s.instructions;
  run.cycles = machine.s.cycles;
  run.hash = state_hash(machine);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: korvax-sim-speed PROGRAM.obj [MILLION_INSTRUCTIONS [RUNS]]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  sim::CodeImage image;
  std::string error;
  if (!file || !sim::read_intel_hex(text.str(), image, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], file ? error.c_str() : "cannot be read");
    return 1;
  }
  auto instructions = static_cast<std::uint64_t>((argc > 2 ? std::atof(argv[2]) : 500) * 1e6);
  int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (instructions == 0 || runs < 1) {
    std::fprintf(stderr, "the instructions and the runs must be positive\n");
    return 2;
  }

  sim::Machine machine(sim::Chip::I8032);
  machine.load(image.bytes, image.loaded);
  std::vector<Run> results;
  for (int i = 0; i < runs; ++i) {
    Run run;
    if (!run_once(machine, instructions, run)) return 1;
    std::printf("run %d: %llu instructions, %llu cycles in %.3f s: %.1f million instructions/s\n", i + 1,
                static_cast<unsigned long long>(run.instructions), static_cast<unsigned long long>(run.cycles),
                run.seconds, static_cast<double>(run.instructions) / run.seconds / 1e6);
    results.push_back(run);
  }
  for (const Run& run : results)
    if (run.hash != results.front().hash || run.cycles != results.front().cycles) {
      std::fprintf(stderr, "the runs ended in different states\n");
      return 1;
    }
  std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  const Run& median = results[results.size() / 2];
  double rate = static_cast<double>(median.instructions) / median.seconds;
  double simulated = static_cast<double>(median.cycles) * 12.0 / machine.crystal();
  std::printf("median: %.1f million instructions/s, %.2f of the target of 50 million, %.0f to %.0f times s51's 3.4 to 4.8 million\n",
              rate / 1e6, rate / TARGET, rate / S51_HIGH, rate / S51_LOW);
  std::printf("simulated time %.1f s at 12 MHz in %.2f s: %.0f times real time\n", simulated, median.seconds,
              simulated / median.seconds);
  std::printf("state hash %016llx after %llu instructions\n", static_cast<unsigned long long>(median.hash),
              static_cast<unsigned long long>(median.instructions));
  return 0;
}
