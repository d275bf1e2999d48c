#include "board/leds.h"

#include "board/board.h"

namespace board {

Leds::Leds(const PartWiring& wiring, std::size_t slot)
    : Part(wiring, slot), active_low_(wiring.options[LED_ACTIVE] == "low") {}

void Leds::write_state(const Board& board, std::string& out) const {
  std::vector<bool> on;
  for (Pin pin : pins(ROW_PINS)) on.push_back(board.attached() && board.level(pin) != active_low_);
  append_flags(out, "on", on);
}

}  // namespace board
