// A row of up to eight switches (type "switches": each toggles) or push
// buttons (type "buttons": each is pressed while held), each between a pin
// and ground: closed, it pulls the pin low, so that the program reads 0 and
// an edge reaches INT0/INT1 or a counter input wired there. A button let go
// before the machine ran a cycle stays down until it has.
#pragma once
#include "board/part.h"

namespace board {

class Switches final : public Part {
 public:
  Switches(const PartWiring& wiring, std::size_t slot);
  void attached(Board& board) override;
  // Lets go of the buttons whose release waited for the machine.
  void refresh(Board& board) override;
  // ,"closed":[1,0,...],"levels":[0,1,...]: which are closed, the pins' levels.
  void write_state(const Board& board, std::string& out) const override;
  // Switches: "toggle", or "set" with "on" (true: closed). Buttons: "press",
  // "release". Each with the "index" of the switch.
  [[nodiscard]] bool input(Board& board, const JsonValue& event, std::string& error) override;

 private:
  void set(Board& board, std::size_t index, bool closed);
  std::vector<bool> closed_;
  Presses presses_;
};

}  // namespace board
