// Everything that changes while a program runs, in one plain record: the
// registers and memories the instruction set names, the peripherals' inner
// counters and the machine cycle count. A copy of it is a complete snapshot
// (code memory is read-only and kept apart).
#pragma once
#include <cstdint>

namespace sim {

constexpr std::uint32_t CODE_SIZE = 0x10000;
constexpr std::uint32_t XRAM_SIZE = 0x10000;

// Timers 0 and 1 keep their counts in TL/TH; only the edge detection of the
// counter inputs lives here.
struct TimerState {
  std::uint8_t t0_sample = 1;  // T0 pin as last sampled
  std::uint8_t t1_sample = 1;
  std::uint8_t t2_sample = 1;    // T2 pin (port 1.0)
  std::uint8_t t2ex_sample = 1;  // T2EX pin (port 1.1)
  std::uint8_t int0_sample = 1;  // INT0 and INT1 pins, for edge triggering
  std::uint8_t int1_sample = 1;
};

struct UartState {
  std::uint8_t receive_buffer = 0;      // what a read of SBUF gives
  std::uint8_t transmit_byte = 0;       // the byte being shifted out
  std::uint8_t transmit_ninth = 0;      // TB8 as it was when SBUF was written
  std::uint8_t transmit_rollovers = 0;  // divider rollovers left until TI; 0 when idle
  std::uint8_t transmit_written = 0;    // SBUF was written by the instruction in progress
  std::uint8_t divider = 0;             // the transmitter's divide-by-16 of the baud ticks
  std::uint16_t receive_ticks = 0;      // baud ticks left until RI; 0 when idle
  std::uint8_t receive_byte = 0;        // the byte being shifted in
  std::uint8_t clock_phase = 0;         // timer 1 overflows toward the next tick (SMOD 0)
  std::uint32_t input_position = 0;     // bytes of the input stream taken so far
};

struct InterruptState {
  std::uint8_t active = 0;        // bit 0: a low-priority routine runs, bit 1: a high one
  std::uint8_t block_next = 0;    // RETI or an IE/IP write: one more instruction first
  std::uint8_t sampled = 0;       // request bits sampled before the current instruction's last cycle
  std::uint8_t idle = 0;          // PCON.IDL set: the CPU waits for an interrupt
  std::uint8_t powered_down = 0;  // PCON.PD set: everything stops
};

enum StackMark : std::uint8_t { MARK_DATA, MARK_CALL, MARK_INTERRUPT };

struct MachineState {
  std::uint64_t cycles = 0;        // machine cycles since reset
  std::uint64_t instructions = 0;  // instructions retired since reset
  std::uint16_t pc = 0;
  std::uint8_t iram[256] = {};
  std::uint8_t sfr[128] = {};                          // 80h-FFh; ports hold their latches
  std::uint8_t pins_in[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // levels the outside drives (1: released)
  std::uint32_t pin_position = 0;                      // scheduled pin events applied so far
  TimerState timers;
  UartState uart;
  InterruptState interrupts;
  // What pushed each internal RAM byte: a debugger reads the call stack
  // from the return addresses that calls and interrupts left.
  std::uint8_t stack_marks[256] = {};
  std::uint8_t xram[XRAM_SIZE] = {};
};

}  // namespace sim
