#include "board/keypad.h"

#include "board/board.h"

namespace board {

Keypad::Keypad(const PartWiring& wiring, std::size_t slot) : Part(wiring, slot), pressed_(SIZE * SIZE, false) {}

void Keypad::follow(Board& board) {
  const std::vector<Pin>& rows = pins(KEYPAD_ROWS);
  const std::vector<Pin>& columns = pins(KEYPAD_COLUMNS);
  // What the drives depend on: the lines' latches, and for the "any" line
  // the columns' levels. Most pin changes are elsewhere on the port.
  std::uint32_t inputs = 0;
  for (std::size_t line = 0; line < SIZE; ++line) {
    inputs |= static_cast<std::uint32_t>(board.latch(rows[line])) << line;
    inputs |= static_cast<std::uint32_t>(board.latch(columns[line])) << (line + SIZE);
    inputs |= static_cast<std::uint32_t>(board.level(columns[line])) << (line + 2 * SIZE);
  }
  if (inputs == inputs_ && !changed_) return;
  inputs_ = inputs;
  changed_ = false;
  for (std::size_t line = 0; line < SIZE; ++line) {
    bool row_low = false, column_low = false;
    for (std::size_t across = 0; across < SIZE; ++across) {
      row_low = row_low || (pressed_[line * SIZE + across] && !board.latch(columns[across]));
      column_low = column_low || (pressed_[across * SIZE + line] && !board.latch(rows[across]));
    }
    board.drive(*this, rows[line], row_low);
    board.drive(*this, columns[line], column_low);
  }
  if (pins(KEYPAD_ANY).empty()) return;
  bool all_high = true;
  for (Pin column : columns) all_high = all_high && board.level(column);
  board.drive(*this, pins(KEYPAD_ANY)[0], !all_high);
}

void Keypad::refresh(Board& board) {
  for (std::size_t i = 0; i < pressed_.size(); ++i)
    if (presses_.due(i, board.machine().s.cycles)) pressed_[i] = false;
  changed_ = true;
  follow(board);
}

void Keypad::pins_changed(Board& board, int /*port*/, std::uint8_t /*old_pins*/, std::uint8_t /*pins*/,
                          std::uint64_t /*cycle*/) {
  follow(board);
}

void Keypad::write_state(const Board& /*board*/, std::string& out) const { append_flags(out, "pressed", pressed_); }

bool Keypad::input(Board& board, const JsonValue& event, std::string& error) {
  std::string action = action_of(event);
  if (action != "press" && action != "release") {
    error = "part '" + id() + "' takes \"press\" and \"release\"";
    return false;
  }
  std::size_t index = 0;
  if (!event_index(event, pressed_.size(), index, error, KEYS)) return false;
  std::uint64_t now = board.machine().s.cycles;
  if (action == "press") presses_.press(index, now);
  if (action == "release" && !presses_.release(index, now)) return true;
  pressed_[index] = action == "press";
  refresh(board);
  return true;
}

}  // namespace board
