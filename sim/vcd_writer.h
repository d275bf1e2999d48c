// A Value Change Dump of the port pins and of chosen SFRs over simulated
// time, as GTKWave and sigrok read it: one 1-bit wire a pin (P0.0 to P3.7)
// and eight an SFR (TH0.7 to TH0.0), times in nanoseconds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace sim {

struct TracedSfr {
  std::string name;
  std::uint8_t address;
};

class VcdWriter {
 public:
  // Writes the header and the values at time 0 to `file`, which it does not own.
  VcdWriter(std::FILE* file, const Machine& machine, std::vector<TracedSfr> sfrs);
  // A port's pins changed at `cycle`.
  void pins_changed(int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle);
  // After an instruction: the traced SFRs that changed.
  void sample_sfrs(std::uint64_t cycle);
  // The last time stamp, so that viewers show the whole run.
  void finish(std::uint64_t cycle);
  [[nodiscard]] bool traces_sfrs() const { return !sfrs_.empty(); }

 private:
  void stamp(std::uint64_t cycle);
  std::FILE* file_;
  const Machine& machine_;
  std::vector<TracedSfr> sfrs_;
  std::vector<std::uint8_t> last_;
  std::uint64_t last_time_ = 0;
  bool stamped_ = false;
};

}  // namespace sim
