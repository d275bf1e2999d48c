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
  // How many cycles from now on ticks would only count the running timers
  // up, with no overflow and no pin edge to count, while the pins stay as
  // they are; 0 when the next tick may do more.
  [[nodiscard]] static std::uint32_t quiet_cycles(const Machine& machine, bool timer2);
  // Such cycles at once: the counts, then the samples.
  static void skip(Machine& machine, std::uint32_t cycles, bool timer2);
  // The timers that count machine cycles now, one bit each (timer 0 first),
  // and `cycles` counts of them short of an overflow.
  [[nodiscard]] static std::uint8_t counting(const Machine& machine);
  static void count(Machine& machine, std::uint8_t timers, std::uint32_t cycles);
  // The counter inputs' samples take the pins as they are now: T0 and T1,
  // and with `timer2` T2 and T2EX.
  static void sample(Machine& machine, bool timer2);
};

}  // namespace sim
