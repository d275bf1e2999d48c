/*
 * Runs the assembled program on the simulated machine and decides after each step or chunk whether
 * the debugger should stop. A launch builds the machine and its history; resume, the step methods
 * and run_to then only set a mode and its targets, and repeated calls of run_slice do the running
 * until a stop comes back. The machine reports memory accesses and sent bytes to the session as
 * its observer, which leaves them in members for event_stops and take_output to pick up. Methods
 * that use the machine need a successful launch first.
 */
#include "dap/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "dap/expressions.h"
#include "sim/cpu.h"

namespace dap {

namespace {

// The top three bits of an ACALL opcode belong to its target address, so only the low five
// identify it: 51h & 1Fh is 11h, a call.
constexpr std::uint8_t LCALL = 0x12, ACALL = 0x11, ACALL_MASK = 0x1F, RET = 0x22, RETI = 0x32;
constexpr int STEPS_BETWEEN_CLOCK_READS = 4096;
constexpr std::uint64_t CYCLES_PER_CHUNK = 65536;  // about a millisecond at full speed

bool is_call(std::uint8_t opcode) { return opcode == LCALL || (opcode & ACALL_MASK) == ACALL; }

// Counts the interrupt levels in service, one bit each, so the result is 0 to 2: an active value
// of 3 means a high-priority handler has interrupted a low one.
int active_levels(const sim::Machine& machine) {
  std::uint8_t active = machine.s.interrupts.active;
  return (active & 1) + ((active >> 1) & 1);
}

// "5", "== 5", ">= 5", "> 5", "< 5", "<= 5", "% 5" against the hit count.
bool hit_condition_met(const std::string& text, std::uint64_t hits) {
  std::string condition;
  for (char c : text)
    if (c != ' ') condition += c;
  if (condition.empty()) return true;
  std::string op;
  while (!condition.empty() && std::string("<>=%!").find(condition[0]) != std::string::npos) {
    op += condition[0];
    condition.erase(0, 1);
  }
  char* end = nullptr;
  unsigned long long n = std::strtoull(condition.c_str(), &end, 10);
  // Text without a plain number after the operator counts as met, so a mistyped hit condition
  // stops the program rather than silencing the breakpoint.
  if (condition.empty() || *end) return true;
  if (op.empty() || op == "==" || op == "=") return hits == n;
  if (op == ">=") return hits >= n;
  if (op == ">") return hits > n;
  if (op == "<") return hits < n;
  if (op == "<=") return hits <= n;
  // "% 4" is met at hits 4, 8, 12 and so on. The test for zero comes first because a remainder by
  // zero is undefined; "% 0" is never met.
  if (op == "%") return n != 0 && hits % n == 0;
  return true;
}

// The unit follows the size: 0.0005 gives "500.000 us" and 0.25 gives "250.000000 ms".
std::string seconds_text(double seconds) {
  char text[32];
  if (seconds < 1e-3)
    std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
  else if (seconds < 1)
    std::snprintf(text, sizeof text, "%.6f ms", seconds * 1e3);
  else
    std::snprintf(text, sizeof text, "%.9f s", seconds);
  return text;
}

}  // namespace

bool Session::launch(const LaunchSettings& settings) {
  settings_ = settings;
  // The old machine goes before the new program is loaded, so after a failed load there is none,
  // and apply_breakpoints does nothing until a later launch succeeds.
  machine_.reset();
  history_.reset();
  if (!program_.load(settings.program, settings.options)) return false;
  machine_ = std::make_unique<sim::Machine>(settings.chip, settings.crystal_hz);
  machine_->load(program_.image().bytes, program_.image().loaded);
  machine_->add_uart_input(reinterpret_cast<const std::uint8_t*>(settings.uart_input.data()),
                           settings.uart_input.size());
  machine_->set_observer(this);
  history_ = std::make_unique<sim::History>(*machine_);
  restart();
  return true;
}

void Session::restart() {
  machine_->reset();
  // The pins the launch names hold from the start, so that they are part of
  // the history's first state.
  for (const sim::PinEvent& pin : settings_.pins) machine_->drive_pin(pin.port, pin.bit, pin.level);
  history_->clear();
  apply_breakpoints();
  mode_ = Mode::STOPPED;
  pause_requested_ = false;
  output_frontier_ = 0;
  last_stop_cycles_ = 0;
}

// Brings the machine in line with the session's lists. Everything armed earlier is disarmed before
// anything is armed, so an address dropped from one kind of breakpoint stays armed if another kind
// still has it. Without a machine the lists are just kept, and restart applies them.
void Session::apply_breakpoints() {
  if (!machine_) return;
  for (std::uint16_t address : armed_addresses_) machine_->set_breakpoint(address, false);
  armed_addresses_.clear();
  for (const std::vector<CodeBreakpoint>& kind : code_breakpoints_)
    for (const CodeBreakpoint& breakpoint : kind) {
      machine_->set_breakpoint(breakpoint.address, true);
      armed_addresses_.push_back(breakpoint.address);
    }
  // data_breakpoints_ may already hold the new list, so watched_ remembers which cells the machine
  // is watching now and must be told to forget.
  for (const DataBreakpoint& data : watched_) machine_->watch(data.space, data.address, false);
  watched_ = data_breakpoints_;
  for (const DataBreakpoint& data : watched_) machine_->watch(data.space, data.address, true);
}

void Session::set_code_breakpoints(Kind kind, std::vector<CodeBreakpoint> breakpoints) {
  code_breakpoints_[kind] = std::move(breakpoints);
  apply_breakpoints();
}

void Session::set_data_breakpoints(std::vector<DataBreakpoint> breakpoints) {
  data_breakpoints_ = std::move(breakpoints);
  apply_breakpoints();
}

void Session::set_exception_filters(bool stack_overflow, std::optional<std::uint8_t> stack_limit) {
  stop_on_stack_ = stack_overflow;
  // Without a given limit it is the last internal RAM address, 7Fh for 128 bytes. Before a launch
  // it is FFh, which an 8-bit SP cannot exceed.
  stack_limit_ = stack_limit.value_or(static_cast<std::uint8_t>(machine_ ? machine_->ram_size() - 1 : 0xFF));
}

// ---- Observation ----

bool Session::accessed(sim::Space space, std::uint16_t address, bool write, std::uint8_t) {
  for (std::size_t i = 0; i < data_breakpoints_.size(); ++i) {
    const DataBreakpoint& data = data_breakpoints_[i];
    if (data.space != space || data.address != address || !(write ? data.on_write : data.on_read)) continue;
    data_hit_index_ = static_cast<int>(i);
    return true;
  }
  return false;
}

void Session::uart_sent(std::uint8_t byte, std::uint64_t) {
  // Steps run again after going back send nothing a second time.
  if (history_ && history_->position() >= output_frontier_) output_ += static_cast<char>(byte);
}

std::string Session::take_output() {
  std::string text;
  text.swap(output_);
  return text;
}

std::vector<std::string> Session::take_log_lines() {
  std::vector<std::string> lines;
  lines.swap(log_lines_);
  return lines;
}

std::string Session::stop_summary() {
  const sim::MachineState& s = machine_->s;
  // After going back, the cycle count can be lower than at the last stop; the unsigned difference
  // would wrap, so it is shown as 0.
  std::uint64_t since = s.cycles >= last_stop_cycles_ ? s.cycles - last_stop_cycles_ : 0;
  // A machine cycle takes 12 crystal periods, so at 12 MHz each is 1 us and 500 cycles since the
  // last stop read "500.000 us".
  double period = 12.0 / machine_->crystal();
  std::string text = "cycles " + std::to_string(s.cycles) + " (+" + std::to_string(since) + "), time " +
                     seconds_text(machine_->seconds()) + " (+" + seconds_text(static_cast<double>(since) * period) +
                     ")\n";
  // Each call moves the reference point for the next difference, so this is meant to be called
  // once per stop.
  last_stop_cycles_ = s.cycles;
  return text;
}

void Session::send_to_uart(const std::string& text) {
  machine_->add_uart_input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// An edit is not a recorded step, so the steps held no longer lead to the present state and are
// dropped.
void Session::state_edited() { history_->clear(); }

// ---- Execution ----

void Session::start_mode(Mode mode) {
  mode_ = mode;
  // The first step ignores breakpoints and the run_to target at the current instruction; otherwise
  // a run resumed at a breakpoint would stop again without moving.
  first_step_ = true;
  pause_requested_ = false;
}

void Session::resume() { start_mode(Mode::CONTINUE); }

void Session::step_over() {
  const sim::MachineState& s = machine_->s;
  std::uint8_t opcode = machine_->code()[s.pc];
  start_mode(Mode::STEP_OVER);
  over_call_ = is_call(opcode);
  // For a call this is the return address: an LCALL at 0100h has three bytes and returns to 0103h.
  // SP and the interrupt level are noted too, because a recursive call or a handler can reach the
  // same address earlier.
  target_pc_ = static_cast<std::uint16_t>(s.pc + sim::opcode_bytes(opcode));
  target_sp_ = machine_->sfr(sim::SP);
  target_level_ = static_cast<std::uint8_t>(active_levels(*machine_));
}

void Session::step_in() { start_mode(Mode::STEP_IN); }

void Session::step_out() {
  start_mode(Mode::STEP_OUT);
  target_sp_ = machine_->sfr(sim::SP);
}

void Session::run_to(std::uint16_t address) {
  start_mode(Mode::RUN_TO);
  target_pc_ = address;
}

// Handles every breakpoint at the current address and has side effects, counting hits and writing
// log lines, so it must run once per arrival. The ids of all that stop are collected, while the
// reason comes from the first kind that does.
bool Session::breakpoint_stops(Stop* stop) {
  std::uint16_t pc = machine_->s.pc;
  static const StopReason reasons[KIND_COUNT] = {StopReason::BREAKPOINT, StopReason::FUNCTION_BREAKPOINT,
                                                 StopReason::INSTRUCTION_BREAKPOINT};
  bool stops = false;
  for (int kind = 0; kind < KIND_COUNT; ++kind) {
    for (CodeBreakpoint& breakpoint : code_breakpoints_[kind]) {
      if (breakpoint.address != pc) continue;
      if (!breakpoint.condition.empty()) {
        Value value;
        std::string error;
        if (!evaluate(breakpoint.condition, *machine_, program_, &value, &error)) {
          // A condition that cannot be evaluated is logged and then treated as true, so the error
          // does not go unnoticed.
          log_lines_.push_back("breakpoint condition '" + breakpoint.condition + "': " + error + "\n");
        } else if (value.number == 0) {
          continue;
        }
      }
      // Only arrivals whose condition holds are counted, and the count is raised before the hit
      // condition is tested, so "== 1" means the first of them.
      ++breakpoint.hits;
      if (!hit_condition_met(breakpoint.hit_condition, breakpoint.hits)) continue;
      if (!breakpoint.log_message.empty()) {
        log_lines_.push_back(interpolate(breakpoint.log_message) + "\n");
        continue;
      }
      if (!stops) stop->reason = reasons[kind];
      stops = true;
      stop->breakpoint_ids.push_back(breakpoint.id);
    }
  }
  return stops;
}

std::string Session::interpolate(const std::string& message) const {
  std::string text;
  for (std::size_t at = 0; at < message.size(); ++at) {
    // A brace that is never closed is copied as ordinary text. A closed one is replaced by its
    // value, so "n={r7}" with 31 in R7 becomes "n=0x1F (31)"; an error appears in angle brackets
    // instead.
    std::size_t close = message[at] == '{' ? message.find('}', at) : std::string::npos;
    if (close == std::string::npos) {
      text += message[at];
      continue;
    }
    Value value;
    std::string error;
    std::string expression = message.substr(at + 1, close - at - 1);
    text += evaluate(expression, *machine_, program_, &value, &error) ? format_value(value) : "<" + error + ">";
    at = close;
  }
  return text;
}

// Events after a step that end the run, whatever the mode.
bool Session::event_stops(sim::Event event, Stop* stop) {
  if (event == sim::Event::NONE && !stop_on_stack_) return false;  // the common case, at full speed
  char pc[8];
  std::snprintf(pc, sizeof pc, "%04Xh", machine_->s.pc);
  switch (event) {
    case sim::Event::NONE:
    case sim::Event::BREAKPOINT: break;
    case sim::Event::WATCH:
      stop->reason = StopReason::DATA_BREAKPOINT;
      if (data_hit_index_ >= 0)
        stop->breakpoint_ids.push_back(data_breakpoints_[static_cast<std::size_t>(data_hit_index_)].id);
      data_hit_index_ = -1;
      return true;
    case sim::Event::UNDEFINED_OPCODE:
      stop->reason = StopReason::EXCEPTION;
      stop->description = std::string("Undefined opcode A5h at ") + pc;
      return true;
    case sim::Event::OUTSIDE_CODE:
      stop->reason = StopReason::EXCEPTION;
      stop->description = std::string("The program counter left the loaded code: ") + pc;
      return true;
    case sim::Event::STACK_OVERFLOW:
      if (!stop_on_stack_) break;
      stop->reason = StopReason::EXCEPTION;
      stop->description = "Stack overflow: SP wrapped or left the internal RAM";
      return true;
    case sim::Event::SELF_LOOP:
      stop->reason = StopReason::PAUSE;
      stop->description =
          std::string("The program jumps to itself at ") + pc + " with no interrupt enabled: it has nothing left to do";
      return true;
    case sim::Event::POWER_DOWN:
      stop->reason = StopReason::PAUSE;
      stop->description = "Power-down (PCON.1): only a restart goes on";
      return true;
  }
  // The simulator's own overflow event does not know this limit, so SP is compared after each
  // step; this is why run_slice does not run in chunks while the stack filter is on.
  if (stop_on_stack_ && machine_->sfr(sim::SP) > stack_limit_) {
    stop->reason = StopReason::EXCEPTION;
    char limit[8];
    std::snprintf(limit, sizeof limit, "%02Xh", stack_limit_);
    stop->description = std::string("Stack overflow: SP above ") + limit;
    return true;
  }
  return false;
}

// Runs until something stops the program or the budget is used up. In the second case the reason
// stays NONE and the mode is kept, so the next call carries on. The clock is read only after a
// round of steps or one chunk, so a slice can overrun its budget slightly.
Stop Session::run_slice(double budget_ms) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  Stop stop;
  const sim::MachineState& s = machine_->s;
  while (mode_ != Mode::STOPPED) {
    for (int i = 0; i < STEPS_BETWEEN_CLOCK_READS && mode_ != Mode::STOPPED; ++i) {
      if (pause_requested_) {
        pause_requested_ = false;
        stop.reason = StopReason::PAUSE;
        break;
      }
      // Continuing runs at the simulator's full speed between breakpoints.
      if (mode_ == Mode::CONTINUE && !first_step_ && !stop_on_stack_) {
        sim::Event event = history_->run(s.cycles + CYCLES_PER_CHUNK);
        // The frontier is the furthest history position reached. Going back does not lower it, so
        // uart_sent drops the bytes of repeated steps until the run is there again.
        output_frontier_ = std::max(output_frontier_, history_->position());
        if (event == sim::Event::BREAKPOINT) {
          if (breakpoint_stops(&stop)) break;
          first_step_ = true;  // a breakpoint that did not stop: step off it
        } else if (event_stops(event, &stop)) {
          break;
        }
        i = STEPS_BETWEEN_CLOCK_READS;  // a chunk ends the round: time to read the clock
        continue;
      }
      if (!first_step_ && machine_->breakpoint(s.pc) && breakpoint_stops(&stop)) break;
      // Tested before the instruction runs, so the program stops with the target still to be
      // executed.
      if (!first_step_ && mode_ == Mode::RUN_TO && s.pc == target_pc_) {
        stop.reason = StopReason::GOTO;
        break;
      }
      bool first = first_step_;
      first_step_ = false;
      // The opcode, SP and level must be read now, since the step changes PC and with it what
      // these would give.
      std::uint8_t opcode = machine_->code()[s.pc];
      std::uint8_t sp_before = machine_->sfr(sim::SP);
      int levels_before = active_levels(*machine_);
      sim::Event event = history_->step();
      output_frontier_ = std::max(output_frontier_, history_->position());
      if (event_stops(event, &stop)) break;
      if (mode_ == Mode::STEP_IN) {
        stop.reason = StopReason::STEP;
        break;
      }
      if (mode_ == Mode::STEP_OVER) {
        if (first && !over_call_) {
          // An interrupt taken during the step is stepped over too: back to
          // the instruction after the one stepped.
          if (active_levels(*machine_) <= levels_before) {
            stop.reason = StopReason::STEP;
            break;
          }
          std::uint8_t sp = machine_->sfr(sim::SP);
          // The interrupt has pushed the return address low byte first, so the high byte is at SP:
          // 23h at 09h and 01h at 0Ah with SP 0Ah give 0123h. Once the handler returns, SP is two
          // lower, 08h.
          target_pc_ = static_cast<std::uint16_t>(machine_->s.iram[sp] << 8 |
                                                  machine_->s.iram[static_cast<std::uint8_t>(sp - 1)]);
          target_sp_ = static_cast<std::uint8_t>(sp - 2);
        } else if (s.pc == target_pc_ && machine_->sfr(sim::SP) == target_sp_ &&
                   active_levels(*machine_) == target_level_) {
          stop.reason = StopReason::STEP;
          break;
        }
      }
      // A return from the routine itself leaves SP at least two below its value at the start: from
      // 0Bh it falls to 09h. A nested call goes up to 0Dh and returns to 0Bh, so the run goes on.
      // Returns with SP below 2 are left out because their two pops would wrap it.
      if (mode_ == Mode::STEP_OUT && (opcode == RET || opcode == RETI) &&
          static_cast<int>(machine_->sfr(sim::SP)) <= static_cast<int>(target_sp_) - 2 && sp_before >= 2) {
        stop.reason = StopReason::STEP;
        break;
      }
    }
    if (stop.reason != StopReason::NONE) {
      mode_ = Mode::STOPPED;
      return stop;
    }
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (elapsed >= budget_ms) break;
  }
  return stop;
}

bool Session::step_back(Stop* stop) {
  bool moved = history_->step_back();
  stop->reason = StopReason::STEP;
  if (!moved) stop->description = "The history holds no earlier step";
  return moved;
}

// Breakpoints are matched by address alone here: going back evaluates no conditions, counts no
// hits and writes no log lines. The result is true when a breakpoint ended the way back.
bool Session::reverse_continue(Stop* stop) {
  sim::Event event = history_->run_back();
  if (event == sim::Event::BREAKPOINT) {
    stop->reason = StopReason::BREAKPOINT;
    for (const std::vector<CodeBreakpoint>& kind : code_breakpoints_)
      for (const CodeBreakpoint& breakpoint : kind)
        if (breakpoint.address == machine_->s.pc) stop->breakpoint_ids.push_back(breakpoint.id);
    return true;
  }
  stop->reason = StopReason::STEP;
  stop->description = "Back at the earliest step the history holds";
  return false;
}

}  // namespace dap
