#include "sim/interrupts.h"

#include "sim/machine.h"

namespace sim {

namespace {

constexpr std::uint8_t LOW_LEVEL = 1, HIGH_LEVEL = 2;  // InterruptState::active
constexpr std::uint8_t SOURCE_MASK = 0x3F;             // IE and IP: one bit per source
constexpr int CALL_CYCLES = 2;                         // the hardware LCALL

// Where each source's request flag sits and whether the call clears it.
struct RequestFlag {
  std::uint8_t address;
  std::uint8_t flags;    // either flag requests (RI or TI; TF2 or EXF2)
  bool cleared_by_call;  // TF0, TF1; IE0 and IE1 only when edge-triggered
};

// By InterruptSource.
constexpr RequestFlag request_flags[INTERRUPT_SOURCE_COUNT] = {
    {TCON, TCON_IE0, true}, {TCON, TCON_TF0, true},           {TCON, TCON_IE1, true},
    {TCON, TCON_TF1, true}, {SCON, SCON_RI | SCON_TI, false}, {T2CON, T2CON_TF2 | T2CON_EXF2, false},
};
// Edge or level for the external sources, by InterruptSource.
constexpr std::uint8_t trigger_bits[INTERRUPT_SOURCE_COUNT] = {TCON_IT0, 0, TCON_IT1, 0, 0, 0};

// The Siemens parts keep their priorities elsewhere (IP0/IP1); every source
// runs at the low level there.
std::uint8_t priorities(const Machine& m) {
  bool core = m.chip() == Chip::I8031 || m.chip() == Chip::I8032;
  return core ? m.sfr(IP) : 0;
}

void sample(Machine& m, std::uint8_t& last, int pin, std::uint8_t trigger, std::uint8_t flag) {
  bool level = (m.sampled_pins(3) >> pin) & 1;
  std::uint8_t& tcon = m.sfr(TCON);
  if (tcon & trigger) {
    if (last && !level) tcon = static_cast<std::uint8_t>(tcon | flag);
  } else {
    tcon = static_cast<std::uint8_t>(level ? tcon & ~flag : tcon | flag);
  }
  last = level ? 1 : 0;
}

}  // namespace

std::uint8_t InterruptController::requests(const Machine& machine) {
  std::uint8_t bits = 0;
  for (std::size_t source = 0; source < INTERRUPT_SOURCE_COUNT; ++source) {
    const RequestFlag& flag = request_flags[source];
    if (machine.sfr(flag.address) & flag.flags) bits = static_cast<std::uint8_t>(bits | 1u << source);
  }
  // Without timer 2, T2CON is a plain register.
  return machine.timer2_ ? bits : static_cast<std::uint8_t>(bits & ~(1u << SOURCE_TIMER2));
}

void InterruptController::sample_pins(Machine& machine) {
  TimerState& t = machine.s.timers;
  sample(machine, t.int0_sample, PIN_INT0, TCON_IT0, TCON_IE0);
  sample(machine, t.int1_sample, PIN_INT1, TCON_IT1, TCON_IE1);
}

bool InterruptController::enabled(const Machine& machine) {
  std::uint8_t ie = machine.sfr(IE);
  return (ie & IE_EA) && (ie & SOURCE_MASK);
}

int InterruptController::poll(Machine& machine, std::uint8_t sampled) {
  InterruptState& state = machine.s.interrupts;
  if (state.block_next) {
    state.block_next = 0;
    return -1;
  }
  if (!enabled(machine)) return -1;
  // A request must still stand and must have been sampled in time.
  auto eligible = static_cast<std::uint8_t>(requests(machine) & sampled & machine.sfr(IE) & SOURCE_MASK);
  if (!eligible) return -1;
  std::uint8_t high = eligible & priorities(machine);
  std::uint8_t chosen;
  std::uint8_t level;
  if (high && !(state.active & HIGH_LEVEL)) {
    chosen = high;
    level = HIGH_LEVEL;
  } else if (!state.active && eligible) {
    chosen = eligible;
    level = LOW_LEVEL;
  } else {
    return -1;
  }
  int source = 0;
  while (!(chosen >> source & 1)) ++source;

  const RequestFlag& flag = request_flags[source];
  bool clears = flag.cleared_by_call && (trigger_bits[source] == 0 || (machine.sfr(TCON) & trigger_bits[source]));
  if (clears) machine.sfr(flag.address) = static_cast<std::uint8_t>(machine.sfr(flag.address) & ~flag.flags);
  state.active |= level;
  if (state.idle) {
    state.idle = 0;
    machine.sfr(PCON) = static_cast<std::uint8_t>(machine.sfr(PCON) & ~PCON_IDL);
  }
  machine.devices_changed();
  std::uint16_t return_address = machine.s.pc;
  machine.push(static_cast<std::uint8_t>(return_address), MARK_INTERRUPT);
  machine.push(static_cast<std::uint8_t>(return_address >> 8), MARK_INTERRUPT);
  machine.s.pc = interrupt_vectors[source];
  machine.advance(CALL_CYCLES);
  if (Observer* observer = machine.observer()) {
    observer->interrupt_entered(static_cast<InterruptSource>(source), return_address);
    machine.devices_changed();
  }
  return source;
}

void InterruptController::leave(Machine& machine) {
  InterruptState& state = machine.s.interrupts;
  // The higher running level ends first.
  if (state.active & HIGH_LEVEL)
    state.active &= static_cast<std::uint8_t>(~HIGH_LEVEL);
  else
    state.active = 0;
  state.block_next = 1;
}

}  // namespace sim
