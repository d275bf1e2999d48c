#include "board/switches.h"

#include "board/board.h"

namespace board {

Switches::Switches(const PartWiring& wiring, std::size_t slot)
    : Part(wiring, slot), closed_(wiring.pins[ROW_PINS].size(), false), presses_(closed_.size()) {}

void Switches::attached(Board& board) {
  for (std::size_t i = 0; i < closed_.size(); ++i) set(board, i, closed_[i]);
}

void Switches::refresh(Board& board) {
  for (std::size_t i = 0; i < closed_.size(); ++i)
    if (presses_.due(i, board.machine().s.cycles)) set(board, i, false);
}

void Switches::set(Board& board, std::size_t index, bool closed) {
  closed_[index] = closed;
  board.drive(*this, pins(ROW_PINS)[index], closed);
}

void Switches::write_state(const Board& board, std::string& out) const {
  std::vector<bool> levels;
  for (Pin pin : pins(ROW_PINS)) levels.push_back(board.attached() && board.level(pin));
  append_flags(out, "closed", closed_);
  append_flags(out, "levels", levels);
}

bool Switches::input(Board& board, const JsonValue& event, std::string& error) {
  std::string action = action_of(event);
  bool buttons = type() == PartType::BUTTONS;
  bool known = buttons ? action == "press" || action == "release" : action == "toggle" || action == "set";
  if (!known) {
    error = "part '" + id() + "' takes " + (buttons ? "\"press\" and \"release\"" : "\"toggle\" and \"set\"");
    return false;
  }
  std::size_t index = 0;
  if (!event_index(event, closed_.size(), index, error)) return false;
  bool closed = action == "press";
  if (action == "toggle") closed = !closed_[index];
  if (action == "set") {
    const JsonValue* on = event.find("on");
    if (!on || !on->is(JsonValue::Kind::BOOLEAN)) {
      error = "part '" + id() + "': \"set\" needs \"on\", true or false";
      return false;
    }
    closed = on->boolean();
  }
  std::uint64_t now = board.machine().s.cycles;
  if (action == "press") presses_.press(index, now);
  if (action == "release" && !presses_.release(index, now)) return true;
  set(board, index, closed);
  return true;
}

}  // namespace board
