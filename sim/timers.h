// Timers 0 and 1 in modes 0 to 3, as timers or as counters of their pins'
// falling edges, with GATE; and the 8052's timer 2 (auto-reload, capture,
// baud-rate generator). They count in TLx/THx themselves.
#pragma once
#include <cstdint>

namespace sim {

class Machine;

// The overflows of one machine cycle that the UART's baud clock takes.
struct Overflows {
  std::uint8_t timer1 = 0;
  std::uint8_t timer2 = 0;  // only while timer 2 generates a baud rate
};

class Timers {
 public:
  // One machine cycle: samples the counter and gate pins and counts.
  static Overflows tick(Machine& machine, bool timer2);
  // Whether a tick can change anything: a timer runs, or an edge input of
  // timer 2 is enabled.
  [[nodiscard]] static bool active(const Machine& machine, bool timer2);
};

}  // namespace sim
