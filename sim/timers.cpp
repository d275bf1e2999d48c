#include "sim/timers.h"

#include <cstdint>
#include <iterator>

#include "sim/machine.h"

namespace sim {

namespace {

constexpr int TIMER1_SHIFT = 4;  // timer 1's nibble of TMOD
constexpr std::uint8_t MODE_13_BIT = 0, MODE_16_BIT = 1, MODE_AUTO_RELOAD = 2, MODE_SPLIT = 3;
constexpr std::uint8_t PRESCALER_MASK = 0x1F;  // the five TL bits of mode 0
constexpr int TIMER2_BAUD_STEPS = 6;           // counts at fosc/2: six per machine cycle

bool pin_of(const Machine& m, int port, int bit) { return (m.sampled_pins(port) >> bit) & 1; }

// A falling edge since the last cycle's sample; the sample moves on.
bool falling_edge(std::uint8_t& sample, bool level) {
  bool edge = sample && !level;
  sample = level ? 1 : 0;
  return edge;
}

// Counts `tl`/`th` once in a mode of timers 0 and 1; true on overflow.
bool count(std::uint8_t& tl, std::uint8_t& th, std::uint8_t mode) {
  switch (mode) {
    case MODE_13_BIT:
      tl = static_cast<std::uint8_t>((tl & ~PRESCALER_MASK) | ((tl + 1) & PRESCALER_MASK));
      if ((tl & PRESCALER_MASK) != 0) return false;
      return ++th == 0;
    case MODE_16_BIT:
      if (++tl != 0) return false;
      return ++th == 0;
    case MODE_AUTO_RELOAD:
      if (++tl != 0) return false;
      tl = th;
      return true;
    default:  // an 8-bit half of mode 3
      return ++tl == 0;
  }
}

void set_flag(Machine& m, std::uint8_t address, std::uint8_t flag) {
  m.sfr(address) = static_cast<std::uint8_t>(m.sfr(address) | flag);
}

Overflows tick_timers01(Machine& m) {
  Overflows overflows;
  TimerState& t = m.s.timers;
  std::uint8_t tmod = m.sfr(TMOD), tcon = m.sfr(TCON);
  bool t0_edge = falling_edge(t.t0_sample, pin_of(m, 3, PIN_T0));
  bool t1_edge = falling_edge(t.t1_sample, pin_of(m, 3, PIN_T1));
  bool int0 = pin_of(m, 3, PIN_INT0), int1 = pin_of(m, 3, PIN_INT1);

  std::uint8_t mode0 = tmod & TMOD_MODE;
  bool gate0_open = !(tmod & TMOD_GATE) || int0;
  bool counts0 = (tmod & TMOD_CT) ? t0_edge : true;
  if ((tcon & TCON_TR0) && gate0_open && counts0 && count(m.sfr(TL0), m.sfr(TH0), mode0)) set_flag(m, TCON, TCON_TF0);
  // In mode 3, TH0 is a second 8-bit timer of machine cycles, run by TR1,
  // that owns TF1.
  bool split = mode0 == MODE_SPLIT;
  if (split && (tcon & TCON_TR1)) {
    std::uint8_t unused = 0;
    if (count(m.sfr(TH0), unused, MODE_SPLIT)) set_flag(m, TCON, TCON_TF1);
  }

  auto mode1 = static_cast<std::uint8_t>((tmod >> TIMER1_SHIFT) & TMOD_MODE);
  if (mode1 == MODE_SPLIT) return overflows;  // timer 1 holds its count
  bool gate1_open = !(tmod >> TIMER1_SHIFT & TMOD_GATE) || int1;
  bool counts1 = (tmod >> TIMER1_SHIFT & TMOD_CT) ? t1_edge : true;
  // With timer 0 split, timer 1 runs whenever it is out of mode 3, for the
  // baud rate only.
  bool run1 = split ? gate1_open : (tcon & TCON_TR1) && gate1_open;
  if (run1 && counts1 && count(m.sfr(TL1), m.sfr(TH1), mode1)) {
    overflows.timer1 = 1;
    if (!split) set_flag(m, TCON, TCON_TF1);
  }
  return overflows;
}

// One count of timer 2; true on overflow.
bool count16(Machine& m) {
  if (++m.sfr(TL2) != 0) return false;
  return ++m.sfr(TH2) == 0;
}
void reload2(Machine& m) {
  m.sfr(TL2) = m.sfr(RCAP2L);
  m.sfr(TH2) = m.sfr(RCAP2H);
}

std::uint8_t tick_timer2(Machine& m) {
  TimerState& t = m.s.timers;
  std::uint8_t t2con = m.sfr(T2CON);
  bool t2_edge = falling_edge(t.t2_sample, pin_of(m, 1, PIN_T2));
  bool ex_edge = falling_edge(t.t2ex_sample, pin_of(m, 1, PIN_T2EX)) && (t2con & T2CON_EXEN2);
  bool baud = (t2con & (T2CON_RCLK | T2CON_TCLK)) != 0;
  bool capture = !baud && (t2con & T2CON_CPRL2);
  std::uint8_t overflows = 0;

  if (t2con & T2CON_TR2) {
    int steps = (t2con & T2CON_CT2) ? (t2_edge ? 1 : 0) : (baud ? TIMER2_BAUD_STEPS : 1);
    for (int i = 0; i < steps; ++i) {
      if (!count16(m)) continue;
      if (baud) {
        reload2(m);
        ++overflows;
      } else {
        if (!capture) reload2(m);
        set_flag(m, T2CON, T2CON_TF2);
      }
    }
  }
  if (ex_edge) {
    set_flag(m, T2CON, T2CON_EXF2);
    if (capture) {
      m.sfr(RCAP2L) = m.sfr(TL2);
      m.sfr(RCAP2H) = m.sfr(TH2);
    } else if (!baud) {
      reload2(m);
    }
  }
  return overflows;
}

// Timers 0 and 1 as quiet_cycles() and skip() see them.
struct Timer01 {
  int shift;         // its nibble of TMOD
  std::uint8_t run;  // TRx in TCON
  std::uint8_t tl, th;
  int pin, gate_pin;  // Tx and INTx of port 3
  std::uint8_t TimerState::*sample;
};
constexpr Timer01 timers01[] = {
    {0, TCON_TR0, TL0, TH0, PIN_T0, PIN_INT0, &TimerState::t0_sample},
    {TIMER1_SHIFT, TCON_TR1, TL1, TH1, PIN_T1, PIN_INT1, &TimerState::t1_sample},
};

// The counts before the next overflow in a mode of timers 0 and 1.
std::uint32_t headroom(std::uint8_t tl, std::uint8_t th, std::uint8_t mode) {
  switch (mode) {
    case MODE_13_BIT: return 0x1FFFu - (unsigned{th} << 5 | (tl & PRESCALER_MASK));
    case MODE_16_BIT: return 0xFFFFu - (unsigned{th} << 8 | tl);
    default: return 0xFFu - tl;  // auto-reload
  }
}

// Whether timer `t` counts machine cycles now (a stopped timer, a closed
// gate or a counter counts none); outside mode 3 of timer 0.
bool counts_cycles(const Machine& m, const Timer01& t) {
  auto nibble = static_cast<std::uint8_t>(m.sfr(TMOD) >> t.shift);
  if ((nibble & TMOD_MODE) == MODE_SPLIT || !(m.sfr(TCON) & t.run) || (nibble & TMOD_CT)) return false;
  return !(nibble & TMOD_GATE) || pin_of(m, 3, t.gate_pin);
}

// `cycles` counts of timer `t` in its mode, short of an overflow.
void count_timer(Machine& machine, const Timer01& t, std::uint32_t cycles) {
  std::uint8_t& tl = machine.sfr(t.tl);
  std::uint8_t& th = machine.sfr(t.th);
  switch (machine.sfr(TMOD) >> t.shift & TMOD_MODE) {
    case MODE_13_BIT: {
      std::uint32_t count = (unsigned{th} << 5 | (tl & PRESCALER_MASK)) + cycles;
      tl = static_cast<std::uint8_t>((tl & ~PRESCALER_MASK) | (count & PRESCALER_MASK));
      th = static_cast<std::uint8_t>(count >> 5);
      break;
    }
    case MODE_16_BIT: {
      std::uint32_t count = (unsigned{th} << 8 | tl) + cycles;
      tl = static_cast<std::uint8_t>(count);
      th = static_cast<std::uint8_t>(count >> 8);
      break;
    }
    default: tl = static_cast<std::uint8_t>(tl + cycles); break;
  }
}

}  // namespace

std::uint32_t Timers::quiet_cycles(const Machine& machine, bool timer2) {
  if (timer2 && (machine.sfr(T2CON) & (T2CON_TR2 | T2CON_EXEN2))) return 0;
  if ((machine.sfr(TMOD) & TMOD_MODE) == MODE_SPLIT) return 0;
  std::uint32_t quiet = UINT32_MAX;
  for (const Timer01& t : timers01) {
    // A falling edge not yet sampled (sampled high, low now) is ticked.
    if (machine.s.timers.*t.sample && !pin_of(machine, 3, t.pin)) return 0;
    if (counts_cycles(machine, t)) {
      auto mode = static_cast<std::uint8_t>((machine.sfr(TMOD) >> t.shift) & TMOD_MODE);
      std::uint32_t left = headroom(machine.sfr(t.tl), machine.sfr(t.th), mode);
      quiet = left < quiet ? left : quiet;
    }
  }
  return quiet;
}

std::uint8_t Timers::counting(const Machine& machine) {
  std::uint8_t timers = 0;
  for (std::size_t i = 0; i < std::size(timers01); ++i)
    if (counts_cycles(machine, timers01[i])) timers = static_cast<std::uint8_t>(timers | 1u << i);
  return timers;
}

void Timers::count(Machine& machine, std::uint8_t timers, std::uint32_t cycles) {
  if (timers & 1) count_timer(machine, timers01[0], cycles);
  if (timers & 2) count_timer(machine, timers01[1], cycles);
}

void Timers::sample(Machine& machine, bool timer2) {
  for (const Timer01& t : timers01) machine.s.timers.*t.sample = pin_of(machine, 3, t.pin) ? 1 : 0;
  if (timer2) {
    machine.s.timers.t2_sample = pin_of(machine, 1, PIN_T2) ? 1 : 0;
    machine.s.timers.t2ex_sample = pin_of(machine, 1, PIN_T2EX) ? 1 : 0;
  }
}

void Timers::skip(Machine& machine, std::uint32_t cycles, bool timer2) {
  count(machine, counting(machine), cycles);
  sample(machine, timer2);
}

Overflows Timers::tick(Machine& machine, bool timer2) {
  Overflows overflows = tick_timers01(machine);
  if (timer2) overflows.timer2 = tick_timer2(machine);
  return overflows;
}

bool Timers::active(const Machine& machine, bool timer2) {
  if (machine.sfr(TCON) & (TCON_TR0 | TCON_TR1)) return true;
  // Timer 1 also runs for the baud rate while timer 0 is split.
  if ((machine.sfr(TMOD) & TMOD_MODE) == MODE_SPLIT) return true;
  if (!timer2) return false;
  return (machine.sfr(T2CON) & (T2CON_TR2 | T2CON_EXEN2)) != 0;
}

}  // namespace sim
