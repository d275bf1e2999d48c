// A row of up to eight LEDs, each on a pin; lit at the pin's high level, or
// at its low level when wired to the supply ("active": "low", as an 8051
// port sinks an LED's current). Besides whether each is lit now, the
// snapshot gives how bright it looked since the last snapshot: the share
// of the time it was lit, as the eye sees an LED switched faster than it
// can follow (pulse-width modulation, multiplexing).
#pragma once
#include <cstdint>

#include "board/part.h"

namespace board {

class Leds final : public Part {
 public:
  Leds(const PartWiring& wiring, std::size_t slot);
  void attached(Board& board) override { refresh(board); }
  void refresh(Board& board) override;
  void pins_changed(Board& board, int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override;
  // ,"on":[1,0,...] one flag per LED, ,"brightness":[1,0.25,...] the share
  // of the time since the last snapshot that each was lit. The snapshot
  // starts the next stretch.
  void write_state(const Board& board, std::string& out) const override;

 private:
  struct Light {
    bool lit = false;
    std::uint64_t since = 0;       // the cycle it last changed
    std::uint64_t lit_cycles = 0;  // lit in the stretch before `since`
  };
  void follow(const Board& board, std::uint64_t cycle);

  bool active_low_;
  // The stretch since the last snapshot, which the snapshot closes.
  mutable std::vector<Light> lights_;
  mutable std::uint64_t stretch_start_ = 0;
};

}  // namespace board
