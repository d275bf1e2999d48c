#include "board/seven_segment.h"

#include "board/board.h"

namespace board {

SevenSegment::SevenSegment(const PartWiring& wiring, std::size_t slot)
    : Part(wiring, slot),
      segment_low_(wiring.options[SEGMENT_ACTIVE] == "low"),
      digit_low_(wiring.options[DIGIT_ACTIVE] == "low"),
      digits_(wiring.pins[SEGMENT_DIGITS].size()) {}

void SevenSegment::attached(Board& board) { refresh(board); }

void SevenSegment::refresh(Board& board) {
  std::uint64_t now = board.machine().s.cycles;
  lit_ = selection_ = 0xFF;  // follow the pins whatever they are
  for (Digit& digit : digits_)
    if (digit.since > now) digit.since = now, digit.best_cycles = 0;  // the machine went back in time
  follow(board, now);
}

std::uint8_t SevenSegment::pattern(const Board& board) const {
  std::uint8_t lit = 0;
  const std::vector<Pin>& segments = pins(SEGMENT_SEGMENTS);
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (board.level(segments[i]) != segment_low_) lit = static_cast<std::uint8_t>(lit | 1u << i);
  return lit;
}

void SevenSegment::pins_changed(Board& board, int /*port*/, std::uint8_t /*old_pins*/, std::uint8_t /*pins*/,
                                std::uint64_t cycle) {
  follow(board, cycle);
}

// Each digit's stretch of one pattern ends when the pattern or the selection
// changes; the longest of a selection is what the digit keeps showing.
void SevenSegment::follow(const Board& board, std::uint64_t cycle) {
  std::uint8_t lit = pattern(board);
  const std::vector<Pin>& selects = pins(SEGMENT_DIGITS);
  std::uint8_t selection = 0;
  for (std::size_t i = 0; i < digits_.size(); ++i)
    if (board.level(selects[i]) != digit_low_) selection = static_cast<std::uint8_t>(selection | 1u << i);
  // Most pin changes are on other lines of the ports.
  if (lit == lit_ && selection == selection_) return;
  lit_ = lit;
  selection_ = selection;
  for (std::size_t i = 0; i < digits_.size(); ++i) {
    Digit& digit = digits_[i];
    bool selected = (selection >> i) & 1;
    if (digit.selected && (!selected || lit != digit.pattern)) {
      std::uint64_t lasted = cycle - digit.since;
      if (lasted > digit.best_cycles) digit.best = digit.pattern, digit.best_cycles = lasted;
      if (!selected) digit.shown = digit.best;
    }
    if (selected && !digit.selected) digit.best = lit, digit.best_cycles = 0;
    if (selected && (!digit.selected || lit != digit.pattern)) digit.pattern = lit, digit.since = cycle;
    digit.selected = selected;
  }
}

void SevenSegment::write_state(const Board& board, std::string& out) const {
  std::uint64_t now = board.attached() ? board.machine().s.cycles : 0;
  std::vector<std::uint32_t> shown;
  std::vector<bool> selected;
  for (const Digit& digit : digits_) {
    bool current = digit.selected && now - digit.since >= digit.best_cycles;
    shown.push_back(!digit.selected ? digit.shown : current ? digit.pattern : digit.best);
    selected.push_back(digit.selected);
  }
  append_numbers(out, "digits", shown);
  append_flags(out, "selected", selected);
}

}  // namespace board
