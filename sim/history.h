// Going back in time: the machine's state is copied every INTERVAL steps and
// the steps in between are run again from the nearest copy, with the
// observers silent. The inputs a client gives between steps (pins it drives)
// are logged with their step, so a replay repeats them; scheduled pins and
// the UART's input stream are part of the state already.
//
// With the defaults the history reaches back at least 2,080,768 steps
// (127 full intervals of 16,384) and holds at most 128 copies of about 66 KB,
// 8.1 MiB; 4 more copies of the last 16,384 steps, one every 4,096 (264 KiB),
// keep a step back there as quick as a step: it replays at most 4,095 steps
// (further back, at most 16,383). Copies cost about 20 bytes a step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/machine.h"

namespace sim {

class History {
 public:
  static constexpr std::uint64_t INTERVAL = 16384;
  static constexpr std::size_t MAX_SNAPSHOTS = 128;
  static constexpr std::uint64_t RECENT_PER_INTERVAL = 4;  // dense copies within one interval
  static constexpr std::size_t RECENT_SNAPSHOTS = 4;

  explicit History(Machine& machine, std::uint64_t interval = INTERVAL, std::size_t max_snapshots = MAX_SNAPSHOTS);

  // Forgets everything: the machine's present state is step 0.
  void clear();
  // One step of the machine, recorded.
  Event step();
  // Steps until an event, a breakpoint or `cycle_limit`, as Machine::run.
  Event run(std::uint64_t cycle_limit);
  // A pin driven now, logged so that a replay drives it at the same step.
  // Going back and driving a pin forgets the old future.
  void drive_pin(int port, int bit, int level);

  // Steps recorded since the start, and the earliest one still reachable.
  [[nodiscard]] std::uint64_t position() const { return position_; }
  [[nodiscard]] std::uint64_t earliest() const;
  // Back to the state before step `target` (0 <= target <= position);
  // false, with nothing changed, when it lies before earliest().
  bool go_to(std::uint64_t target);
  // One step back; false at the earliest step.
  bool step_back();
  // Back to the latest earlier step at a breakpoint (BREAKPOINT), or to the
  // earliest step when there is none (NONE).
  Event run_back();

 private:
  struct Snapshot {
    std::uint64_t position;
    MachineState state;
  };
  struct Input {
    std::uint64_t position;
    std::uint8_t port, bit, level;
  };
  void record();
  void record_recent();
  void schedule_records();
  void record_when_due();
  void forget_future();
  void replay_to(std::uint64_t target, std::uint64_t* last_breakpoint, const Snapshot& from);
  std::size_t snapshot_at_or_before(std::uint64_t target) const;

  Machine& machine_;
  std::uint64_t interval_;
  std::uint64_t recent_interval_;
  std::size_t max_snapshots_;
  std::deque<Snapshot> snapshots_;  // in ascending position
  std::deque<Snapshot> recent_;     // the dense copies of the last steps, ascending
  std::vector<Input> inputs_;       // in ascending position
  std::uint64_t position_ = 0;
  std::uint64_t frontier_ = 0;  // the latest step ever reached
  std::uint64_t next_record_ = 0;
  std::uint64_t next_recent_ = 0;
};

}  // namespace sim
