// The serial port in modes 0 to 3: a byte written to SBUF goes out at the
// mode's baud rate and sets TI; bytes of the input stream come in while REN
// is set and RI is clear, and set RI. The baud clock is counted in ticks of
// 1/16 bit (one tick a bit in mode 0), from the machine cycle (modes 0 and
// 2), timer 1's overflows (modes 1 and 3, halved without SMOD) or timer 2's
// (RCLK, TCLK).
#pragma once
#include <cstdint>

#include "sim/timers.h"

namespace sim {

class Machine;

class Uart {
 public:
  // SBUF written: the byte starts out.
  static void transmit(Machine& machine, std::uint8_t value);
  // One machine cycle with the timers' overflows of that cycle.
  static void tick(Machine& machine, Overflows overflows);
  // Whether a tick can change anything.
  [[nodiscard]] static bool active(const Machine& machine);
  // Whether ticks without a timer overflow change no more than the
  // transmitter's divider: nothing to send or take in, no wait for input.
  [[nodiscard]] static bool quiet(const Machine& machine);
  // The baud ticks of such a cycle, and `ticks` of them at once.
  [[nodiscard]] static int quiet_ticks(const Machine& machine);
  static void skip(Machine& machine, std::uint64_t ticks);
};

}  // namespace sim
