// A 4x4 matrix keypad: a pressed key joins its row line to its column line,
// so a line the program drives low (its port latch at 0) pulls the line
// across low. The optional "any" line is the AND of the four column lines,
// as a board wires it to INT0 so that a press interrupts the program while
// it holds the rows low. A key let go before the machine ran a cycle stays
// down until it has.
#pragma once
#include <cstdint>

#include "board/part.h"

namespace board {

class Keypad final : public Part {
 public:
  static constexpr std::size_t SIZE = 4;
  // The keys' names, row by row.
  static constexpr const char* KEYS[SIZE * SIZE] = {"1", "2", "3", "A", "4", "5", "6", "B",
                                                    "7", "8", "9", "C", "*", "0", "#", "D"};

  Keypad(const PartWiring& wiring, std::size_t slot);
  void attached(Board& board) override { refresh(board); }
  void refresh(Board& board) override;
  void pins_changed(Board& board, int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override;
  // ,"pressed":[16 flags, row by row]
  void write_state(const Board& board, std::string& out) const override;
  // "press" and "release", with the key's "index" (row * 4 + column) or its "key" name.
  [[nodiscard]] bool input(Board& board, const JsonValue& event, std::string& error) override;

 private:
  // The drives from the lines as they are, made again only when something
  // they depend on changed.
  void follow(Board& board);

  std::vector<bool> pressed_;
  Presses presses_{SIZE * SIZE};
  std::uint32_t inputs_ = 0;  // the latches and column levels the drives were made from
  bool changed_ = true;       // a key went down or up since
};

}  // namespace board
