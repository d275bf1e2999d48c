// A row of up to eight LEDs, each on a pin; lit at the pin's high level, or
// at its low level when wired to the supply ("active": "low", as an 8051
// port sinks an LED's current).
#pragma once
#include "board/part.h"

namespace board {

class Leds final : public Part {
 public:
  Leds(const PartWiring& wiring, std::size_t slot);
  // ,"on":[1,0,...] one flag per LED.
  void write_state(const Board& board, std::string& out) const override;

 private:
  bool active_low_;
};

}  // namespace board
