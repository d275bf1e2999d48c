// The interrupt system: the request flags of the six sources, INT0/INT1 by
// level or falling edge, IE and IP with two priority levels, the polling
// rules (a request counts once it was sampled before the last cycle of the
// instruction in progress; RETI and a write to IE or IP let one more
// instruction run first) and the hardware call to the vector.
#pragma once
#include <cstdint>

namespace sim {

class Machine;

class InterruptController {
 public:
  // The pending requests, one bit per InterruptSource.
  [[nodiscard]] static std::uint8_t requests(const Machine& machine);
  // One machine cycle's sampling of the INT0 and INT1 pins into IE0/IE1.
  static void sample_pins(Machine& machine);
  // Whether any request could be taken: EA and a source enabled.
  [[nodiscard]] static bool enabled(const Machine& machine);
  // After an instruction: calls the routine of the first eligible request
  // among `sampled`, clearing the flags the hardware clears; the source
  // taken, or -1.
  static int poll(Machine& machine, std::uint8_t sampled);
  // RETI: the running level ends.
  static void leave(Machine& machine);
};

}  // namespace sim
