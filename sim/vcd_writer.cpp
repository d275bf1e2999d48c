#include "sim/vcd_writer.h"

#include <cmath>

namespace sim {

namespace {

constexpr int PINS_PER_PORT = 8;
constexpr int PORTS = 4;
constexpr char FIRST_IDENTIFIER = '!';  // VCD identifiers are printable characters from '!'

// The identifier of pin `bit` of `port`, then those of the SFRs.
std::string identifier(int index) {
  std::string id;
  do {
    id += static_cast<char>(FIRST_IDENTIFIER + index % 90);
    index /= 90;
  } while (index > 0);
  return id;
}

// An SFR is eight 1-bit wires, NAME.7 to NAME.0, after the 32 pins: viewers
// group them, and sigrok reads only 1-bit values.
std::string sfr_bit_id(std::size_t sfr, int bit) {
  return identifier(PORTS * PINS_PER_PORT + static_cast<int>(sfr) * 8 + (7 - bit));
}

void write_bits(std::FILE* file, std::uint8_t value, std::uint8_t changed, std::size_t sfr) {
  for (int bit = 7; bit >= 0; --bit)
    if ((changed >> bit) & 1) std::fprintf(file, "%d%s\n", (value >> bit) & 1, sfr_bit_id(sfr, bit).c_str());
}

}  // namespace

VcdWriter::VcdWriter(std::FILE* file, const Machine& machine, std::vector<TracedSfr> sfrs)
    : file_(file), machine_(machine), sfrs_(std::move(sfrs)) {
  std::fprintf(file_, "$date korvax-run $end\n$version korvax-run %s crystal %.0f Hz $end\n",
               chip_option(machine.chip()), machine.crystal());
  std::fprintf(file_, "$timescale 1 ns $end\n$scope module mcs51 $end\n");
  for (int port = 0; port < PORTS; ++port)
    for (int bit = 0; bit < PINS_PER_PORT; ++bit)
      std::fprintf(file_, "$var wire 1 %s P%d.%d $end\n", identifier(port * PINS_PER_PORT + bit).c_str(), port, bit);
  for (std::size_t i = 0; i < sfrs_.size(); ++i)
    for (int bit = 7; bit >= 0; --bit)
      std::fprintf(file_, "$var wire 1 %s %s.%d $end\n", sfr_bit_id(i, bit).c_str(), sfrs_[i].name.c_str(), bit);
  std::fprintf(file_, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
  for (int port = 0; port < PORTS; ++port)
    for (int bit = 0; bit < PINS_PER_PORT; ++bit)
      std::fprintf(file_, "%d%s\n", (machine.pins(port) >> bit) & 1, identifier(port * PINS_PER_PORT + bit).c_str());
  for (std::size_t i = 0; i < sfrs_.size(); ++i) {
    last_.push_back(machine.peek_direct(sfrs_[i].address));
    write_bits(file_, last_.back(), 0xFF, i);
  }
  std::fprintf(file_, "$end\n");
}

void VcdWriter::stamp(std::uint64_t cycle) {
  auto time = static_cast<std::uint64_t>(std::llround(static_cast<double>(cycle) * 12e9 / machine_.crystal()));
  if (stamped_ && time == last_time_) return;
  std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(time));
  last_time_ = time;
  stamped_ = true;
}

void VcdWriter::pins_changed(int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) {
  stamp(cycle);
  for (int bit = 0; bit < PINS_PER_PORT; ++bit)
    if (((old_pins ^ pins) >> bit) & 1)
      std::fprintf(file_, "%d%s\n", (pins >> bit) & 1, identifier(port * PINS_PER_PORT + bit).c_str());
}

void VcdWriter::sample_sfrs(std::uint64_t cycle) {
  for (std::size_t i = 0; i < sfrs_.size(); ++i) {
    std::uint8_t value = machine_.peek_direct(sfrs_[i].address);
    if (value == last_[i]) continue;
    auto changed = static_cast<std::uint8_t>(value ^ last_[i]);
    last_[i] = value;
    stamp(cycle);
    write_bits(file_, value, changed, i);
  }
}

void VcdWriter::finish(std::uint64_t cycle) { stamp(cycle); }

}  // namespace sim
