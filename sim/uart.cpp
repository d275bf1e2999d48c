#include "sim/uart.h"

#include "sim/machine.h"

namespace sim {

namespace {

constexpr int TICKS_PER_BIT = 16;
constexpr int MODE_SHIFT = 6;  // SM0 SM1 in SCON's top bits

enum Mode : std::uint8_t { SHIFT_REGISTER, EIGHT_BIT_VARIABLE, NINE_BIT_FIXED, NINE_BIT_VARIABLE };

Mode mode_of(const Machine& m) { return static_cast<Mode>(m.sfr(SCON) >> MODE_SHIFT); }

// Rollovers of the transmitter's divide-by-16 from the write to SBUF to TI:
// the first starts the start bit, TI comes as the stop bit begins (after 8
// data bits, and the ninth in modes 2 and 3). Mode 0 shifts a bit a machine
// cycle, one cycle after the write.
int transmit_rollovers(Mode mode) {
  switch (mode) {
    case SHIFT_REGISTER: return 9;
    case EIGHT_BIT_VARIABLE: return 10;
    default: return 11;
  }
}
// Ticks from the start bit to RI: the middle of the stop bit (mode 0: after
// the 8th bit). The receiver's divider starts at the start bit's edge.
int receive_ticks(Mode mode) {
  switch (mode) {
    case SHIFT_REGISTER: return 8;
    case EIGHT_BIT_VARIABLE: return 9 * TICKS_PER_BIT + TICKS_PER_BIT / 2;
    default: return 10 * TICKS_PER_BIT + TICKS_PER_BIT / 2;
  }
}

// Baud ticks of this cycle from timer 1: one an overflow with SMOD, one
// every second overflow without.
int timer1_ticks(Machine& m, Overflows overflows) {
  if (!overflows.timer1) return 0;
  if (m.sfr(PCON) & PCON_SMOD) return 1;
  m.s.uart.clock_phase ^= 1;
  return m.s.uart.clock_phase ? 0 : 1;
}

// Baud ticks of this cycle for the transmitter (`transmit`) or receiver.
int ticks_of(const Machine& m, Overflows overflows, int from_timer1, bool transmit, bool timer2) {
  switch (mode_of(m)) {
    case SHIFT_REGISTER: return 1;
    case NINE_BIT_FIXED: return (m.sfr(PCON) & PCON_SMOD) ? 6 : 3;  // fosc/32 or fosc/64 a bit
    default: break;
  }
  if (timer2 && (m.sfr(T2CON) & (transmit ? T2CON_TCLK : T2CON_RCLK))) return overflows.timer2;
  return from_timer1;
}

void set_flag(Machine& m, std::uint8_t flag) { m.sfr(SCON) = static_cast<std::uint8_t>(m.sfr(SCON) | flag); }

void tick_transmitter(Machine& m, int ticks) {
  UartState& u = m.s.uart;
  bool every_tick = mode_of(m) == SHIFT_REGISTER;
  for (int i = 0; i < ticks; ++i) {
    u.divider = static_cast<std::uint8_t>((u.divider + 1) % TICKS_PER_BIT);
    // The write lands at the end of its instruction: the countdown starts
    // with the cycles after it.
    if (!u.transmit_rollovers || u.transmit_written || (!every_tick && u.divider != 0)) continue;
    if (--u.transmit_rollovers != 0) continue;
    set_flag(m, SCON_TI);
    if (Observer* observer = m.observer()) observer->uart_sent(u.transmit_byte, m.s.cycles);
  }
}

void tick_receiver(Machine& m, int ticks) {
  UartState& u = m.s.uart;
  std::uint8_t scon = m.sfr(SCON);
  if (u.receive_ticks == 0) {
    // The sender waits for the program: a byte starts only when the last
    // one has been taken (RI clear), so no input is ever overrun.
    bool ready = (scon & SCON_REN) && !(scon & SCON_RI);
    if (!ready || !m.uart_input_ready()) return;
    u.receive_byte = m.uart_input()[u.input_position++];
    u.receive_ticks = static_cast<std::uint16_t>(receive_ticks(mode_of(m)));
    return;
  }
  if (ticks < u.receive_ticks) {
    u.receive_ticks = static_cast<std::uint16_t>(u.receive_ticks - ticks);
    return;
  }
  u.receive_ticks = 0;
  // The stop bit, or in modes 2 and 3 the ninth bit, is sent as 1, so SM2
  // never holds a byte back.
  u.receive_buffer = u.receive_byte;
  if (mode_of(m) != SHIFT_REGISTER) scon |= SCON_RB8;
  m.sfr(SCON) = static_cast<std::uint8_t>(scon | SCON_RI);
  if (Observer* observer = m.observer()) observer->uart_received(u.receive_byte, m.s.cycles);
}

}  // namespace

void Uart::transmit(Machine& machine, std::uint8_t value) {
  UartState& u = machine.s.uart;
  u.transmit_byte = value;
  u.transmit_ninth = (machine.sfr(SCON) & SCON_TB8) ? 1 : 0;
  u.transmit_rollovers = static_cast<std::uint8_t>(transmit_rollovers(mode_of(machine)));
  u.transmit_written = 1;
}

void Uart::tick(Machine& machine, Overflows overflows) {
  bool timer2 = has_timer2(machine.chip());
  int from_timer1 = timer1_ticks(machine, overflows);
  int transmit = ticks_of(machine, overflows, from_timer1, true, timer2);
  int receive = ticks_of(machine, overflows, from_timer1, false, timer2);
  tick_transmitter(machine, transmit);
  tick_receiver(machine, receive);
}

bool Uart::active(const Machine& machine) {
  const UartState& u = machine.s.uart;
  if (u.transmit_rollovers || u.receive_ticks) return true;
  return (machine.sfr(SCON) & SCON_REN) != 0;
}

bool Uart::quiet(const Machine& machine) {
  const UartState& u = machine.s.uart;
  std::uint8_t scon = machine.sfr(SCON);
  bool waiting = (scon & SCON_REN) && !(scon & SCON_RI);
  return !u.transmit_rollovers && !u.receive_ticks && !waiting;
}

int Uart::quiet_ticks(const Machine& machine) { return ticks_of(machine, Overflows{}, 0, true, machine.timer2_); }

void Uart::skip(Machine& machine, std::uint64_t ticks) {
  UartState& u = machine.s.uart;
  u.divider = static_cast<std::uint8_t>((u.divider + ticks) % TICKS_PER_BIT);
}

}  // namespace sim
