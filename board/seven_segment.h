// A multiplexed display of up to four 7-segment digits: the segment lines
// (a-g and the point, bit 0 is a) are shared, a select line per digit turns
// it on. The eye sees each digit with the pattern it was lit with longest
// while last selected, which it keeps until it is selected again; so the
// short wrong patterns while the program switches digits never show.
#pragma once
#include <cstdint>

#include "board/part.h"

namespace board {

class SevenSegment final : public Part {
 public:
  SevenSegment(const PartWiring& wiring, std::size_t slot);
  void attached(Board& board) override;
  void refresh(Board& board) override;
  void pins_changed(Board& board, int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override;
  // ,"digits":[p0,p1,...] the lit segments of each digit (bit 0: a, bit 7: the point),
  // ,"selected":[1,0,...] the digits selected now.
  void write_state(const Board& board, std::string& out) const override;

 private:
  struct Digit {
    bool selected = false;
    std::uint8_t pattern = 0;     // lit segments now, while selected
    std::uint64_t since = 0;      // the cycle the pattern came
    std::uint8_t best = 0;        // the longest lit pattern of this selection
    std::uint64_t best_cycles = 0;
    std::uint8_t shown = 0;       // what the digit shows while not selected
  };
  [[nodiscard]] std::uint8_t pattern(const Board& board) const;
  void follow(const Board& board, std::uint64_t cycle);

  bool segment_low_;
  bool digit_low_;
  std::vector<Digit> digits_;
  std::uint8_t lit_ = 0xFF, selection_ = 0xFF;  // the lines when last followed
};

}  // namespace board
