#include "sim/history.h"

#include <algorithm>

namespace sim {

History::History(Machine& machine, std::uint64_t interval, std::size_t max_snapshots)
    : machine_(machine),
      interval_(interval > 0 ? interval : 1),
      recent_interval_(std::max<std::uint64_t>(1, interval_ / RECENT_PER_INTERVAL)),
      max_snapshots_(max_snapshots > 1 ? max_snapshots : 2) {
  clear();
}

void History::clear() {
  machine_.devices_changed();  // the client may have changed the machine
  snapshots_.clear();
  recent_.clear();
  inputs_.clear();
  position_ = 0;
  frontier_ = 0;
  schedule_records();
}

void History::record() {
  // After going back, the copies ahead are still the future that comes.
  if (!snapshots_.empty() && snapshots_.back().position >= position_) return;
  if (snapshots_.size() == max_snapshots_) snapshots_.pop_front();
  snapshots_.push_back({position_, machine_.s});
}

void History::record_recent() {
  if (!recent_.empty() && recent_.back().position >= position_) return;
  if (recent_.size() == RECENT_SNAPSHOTS) recent_.pop_front();
  recent_.push_back({position_, machine_.s});
}

std::uint64_t History::earliest() const { return snapshots_.front().position; }

// The copies this step is due for.
void History::record_when_due() {
  if (position_ == next_record_) {
    record();
    next_record_ += interval_;
  }
  if (position_ == next_recent_) {
    record_recent();
    next_recent_ += recent_interval_;
  }
}

Event History::step() {
  // Through a future already recorded, the pins driven then are driven again.
  if (position_ < frontier_) {
    auto at = std::lower_bound(inputs_.begin(), inputs_.end(), position_,
                               [](const Input& input, std::uint64_t position) { return input.position < position; });
    for (; at != inputs_.end() && at->position == position_; ++at) machine_.drive_pin(at->port, at->bit, at->level);
  }
  record_when_due();
  // Between two of these steps only the machine's own calls change it, so
  // its devices' quiet stretch holds.
  Event event = machine_.step_once();
  ++position_;
  frontier_ = std::max(frontier_, position_);
  return event;
}

Event History::run(std::uint64_t cycle_limit) {
  while (machine_.s.cycles < cycle_limit) {
    if (position_ < frontier_) {
      // Through a recorded future, step by step for its inputs.
      Event event = step();
      if (event != Event::NONE) return event;
      if (machine_.breakpoint(machine_.s.pc)) return Event::BREAKPOINT;
      continue;
    }
    // At full speed up to the next copy.
    record_when_due();
    std::uint64_t steps = 0;
    Event event = machine_.run_steps(std::min(next_record_, next_recent_) - position_, cycle_limit, &steps);
    position_ += steps;
    frontier_ = std::max(frontier_, position_);
    if (event != Event::NONE) return event;
  }
  return Event::NONE;
}

void History::forget_future() {
  // The states after the present belong to a future that no longer comes.
  while (!snapshots_.empty() && snapshots_.back().position > position_) snapshots_.pop_back();
  while (!recent_.empty() && recent_.back().position > position_) recent_.pop_back();
  while (!inputs_.empty() && inputs_.back().position > position_) inputs_.pop_back();
}

void History::drive_pin(int port, int bit, int level) {
  forget_future();
  frontier_ = position_;
  inputs_.push_back(
      {position_, static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(bit), static_cast<std::uint8_t>(level)});
  machine_.drive_pin(port, bit, level);
}

std::size_t History::snapshot_at_or_before(std::uint64_t target) const {
  std::size_t index = snapshots_.size() - 1;
  while (index > 0 && snapshots_[index].position > target) --index;
  return index;
}

// From the nearest copy forward, silently, with the logged inputs at their
// steps. `last_breakpoint` receives the last step on the way whose state had
// the PC at a breakpoint.
void History::replay_to(std::uint64_t target, std::uint64_t* last_breakpoint, const Snapshot& from) {
  Observer* observer = machine_.observer();
  machine_.set_observer(nullptr);
  machine_.s = from.state;
  machine_.devices_changed();
  std::uint64_t at = from.position;
  std::size_t input = 0;
  while (input < inputs_.size() && inputs_[input].position < at) ++input;
  for (;; ++at) {
    for (; input < inputs_.size() && inputs_[input].position == at; ++input)
      machine_.drive_pin(inputs_[input].port, inputs_[input].bit, inputs_[input].level);
    if (at == target) break;
    if (last_breakpoint && machine_.breakpoint(machine_.s.pc)) *last_breakpoint = at;
    (void)machine_.step_once();
  }
  machine_.set_observer(observer);
  position_ = target;
  schedule_records();
}

// The next steps that take a copy: the first multiples of the intervals at
// or after the present.
void History::schedule_records() {
  next_record_ = (position_ + interval_ - 1) / interval_ * interval_;
  next_recent_ = (position_ + recent_interval_ - 1) / recent_interval_ * recent_interval_;
}

bool History::go_to(std::uint64_t target) {
  if (target < earliest() || target > position_) return false;
  if (target == position_) return true;
  // The closer copy: one of the last steps' dense ones, else a sparse one.
  const Snapshot* from = &snapshots_[snapshot_at_or_before(target)];
  for (auto recent = recent_.rbegin(); recent != recent_.rend(); ++recent)
    if (recent->position <= target) {
      if (recent->position > from->position) from = &*recent;
      break;
    }
  replay_to(target, nullptr, *from);
  return true;
}

bool History::step_back() { return position_ > earliest() && go_to(position_ - 1); }

Event History::run_back() {
  // The intervals from the present back, each replayed forward for its last
  // step at a breakpoint.
  std::uint64_t end = position_;
  while (end > earliest()) {
    std::size_t index = snapshot_at_or_before(end - 1);
    std::uint64_t start = snapshots_[index].position;
    std::uint64_t found = end;
    replay_to(end, &found, snapshots_[index]);
    if (found < end) {
      replay_to(found, nullptr, snapshots_[index]);
      return Event::BREAKPOINT;
    }
    end = start;
  }
  replay_to(earliest(), nullptr, snapshots_.front());
  return Event::NONE;
}

}  // namespace sim
