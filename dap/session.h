// One debug session: the program, the simulated machine with its history,
// the breakpoints of every kind, and the execution modes (continue, step
// over, step out, run to a line) that the adapter runs in slices so that it
// stays responsive.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dap/program.h"
#include "sim/history.h"
#include "sim/machine.h"

namespace dap {

struct LaunchSettings {
  std::string program;  // absolute path of the main source
  sim::Chip chip = sim::Chip::I8032;
  bool case_sensitive = false;
  double crystal_hz = 12e6;
  bool stop_on_entry = false;
  std::string uart_input;            // bytes the receiver gets
  std::vector<std::string> options;  // korvax's option words (chip, -c)
  std::vector<sim::PinEvent> pins;   // levels from cycle 0
};

// A breakpoint on a code address: from a source line, a label, or the
// disassembly.
struct CodeBreakpoint {
  int id = 0;
  std::uint16_t address = 0;
  std::string condition;      // an expression; empty: always
  std::string hit_condition;  // "5", ">= 5", "% 3"; empty: every hit
  std::string log_message;    // a logpoint prints instead of stopping
  std::uint64_t hits = 0;
};

struct DataBreakpoint {
  int id = 0;
  sim::Space space = sim::Space::DATA;
  std::uint16_t address = 0;
  bool on_read = false, on_write = true;
};

enum class StopReason {
  NONE,
  BREAKPOINT,
  STEP,
  PAUSE,
  ENTRY,
  DATA_BREAKPOINT,
  EXCEPTION,
  GOTO,
  FUNCTION_BREAKPOINT,
  INSTRUCTION_BREAKPOINT
};

struct Stop {
  StopReason reason = StopReason::NONE;
  std::string description;  // for exceptions and ends
  std::vector<int> breakpoint_ids;
};

class Session : public sim::Observer {
 public:
  // Assembles and loads; false with the program's diagnostics or failure.
  bool launch(const LaunchSettings& settings);
  [[nodiscard]] bool launched() const { return machine_ != nullptr; }
  void restart();

  [[nodiscard]] const DebugProgram& program() const { return program_; }
  [[nodiscard]] sim::Machine& machine() { return *machine_; }
  [[nodiscard]] const sim::Machine& machine() const { return *machine_; }
  [[nodiscard]] sim::History& history() { return *history_; }
  [[nodiscard]] const LaunchSettings& settings() const { return settings_; }

  // ---- Breakpoints: each kind replaces its set ----
  enum Kind { LINE, FUNCTION, INSTRUCTION, KIND_COUNT };
  void set_code_breakpoints(Kind kind, std::vector<CodeBreakpoint> breakpoints);
  void set_data_breakpoints(std::vector<DataBreakpoint> breakpoints);
  void set_exception_filters(bool stack_overflow, std::optional<std::uint8_t> stack_limit);
  int next_breakpoint_id() { return ++last_id_; }

  // ---- Execution ----
  enum class Mode { STOPPED, CONTINUE, STEP_IN, STEP_OVER, STEP_OUT, RUN_TO };
  [[nodiscard]] bool running() const { return mode_ != Mode::STOPPED; }
  void resume();     // continue
  void step_over();  // next: over calls and interrupts
  void step_in();    // one instruction (done at once)
  void step_out();   // to the caller, or out of the interrupt routine
  void run_to(std::uint16_t address);
  void pause() { pause_requested_ = true; }
  // Runs for about `budget_ms` of wall time or until a stop; the stop, or
  // reason NONE while the mode goes on.
  Stop run_slice(double budget_ms);
  bool step_back(Stop* stop);
  bool reverse_continue(Stop* stop);

  // Bytes the UART sent since the last call.
  std::string take_output();
  // Logpoint lines since the last call.
  std::vector<std::string> take_log_lines();
  // Text for the debug console at a stop: cycles and time since the start
  // and since the last stop.
  std::string stop_summary();
  void send_to_uart(const std::string& text);
  // After the debugger changed the state: the present becomes the history's start.
  void state_edited();

  // sim::Observer
  bool accessed(sim::Space space, std::uint16_t address, bool write, std::uint8_t value) override;
  void uart_sent(std::uint8_t byte, std::uint64_t cycle) override;

 private:
  void start_mode(Mode mode);
  // Whether a code breakpoint at the PC stops here (conditions, hit counts;
  // logpoints print); its id then.
  bool breakpoint_stops(Stop* stop);
  void apply_breakpoints();
  bool event_stops(sim::Event event, Stop* stop);
  [[nodiscard]] std::string interpolate(const std::string& message) const;

  LaunchSettings settings_;
  DebugProgram program_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<sim::History> history_;
  std::vector<CodeBreakpoint> code_breakpoints_[KIND_COUNT];
  std::vector<DataBreakpoint> data_breakpoints_;
  std::vector<std::uint16_t> armed_addresses_;  // the machine's breakpoints now
  std::vector<DataBreakpoint> watched_;         // the machine's watches now
  bool stop_on_stack_ = false;
  std::uint8_t stack_limit_ = 0xFF;
  int last_id_ = 0;

  Mode mode_ = Mode::STOPPED;
  bool pause_requested_ = false;
  bool first_step_ = true;         // the first step of a mode leaves a breakpoint it starts on
  std::uint16_t target_pc_ = 0;    // STEP_OVER, RUN_TO
  std::uint8_t target_sp_ = 0;     // STEP_OVER: SP back at the call's level; STEP_OUT: below the frame
  std::uint8_t target_level_ = 0;  // STEP_OVER: the interrupt levels active before the step
  bool over_call_ = false;         // STEP_OVER began on a call
  int data_hit_index_ = -1;
  std::string output_;
  std::uint64_t output_frontier_ = 0;  // steps up to here have sent their bytes
  std::vector<std::string> log_lines_;
  std::uint64_t last_stop_cycles_ = 0;
};

}  // namespace dap
