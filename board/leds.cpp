#include "board/leds.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"

namespace board {

Leds::Leds(const PartWiring& wiring, std::size_t slot)
    : Part(wiring, slot), active_low_(wiring.options[LED_ACTIVE] == "low"), lights_(wiring.pins[ROW_PINS].size()) {}

void Leds::refresh(Board& board) {
  std::uint64_t now = board.machine().s.cycles;
  if (now < stretch_start_) {  // the machine went back: a new stretch from here
    stretch_start_ = now;
    for (Light& light : lights_) light = Light{light.lit, now, 0};
  }
  follow(board, now);
}

void Leds::pins_changed(Board& board, int /*port*/, std::uint8_t /*old_pins*/, std::uint8_t /*pins*/,
                        std::uint64_t cycle) {
  follow(board, cycle);
}

void Leds::follow(const Board& board, std::uint64_t cycle) {
  const std::vector<Pin>& pins = this->pins(ROW_PINS);
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    Light& light = lights_[i];
    bool lit = board.level(pins[i]) != active_low_;
    if (lit == light.lit) continue;
    if (light.lit) light.lit_cycles += cycle - std::max(light.since, stretch_start_);
    light.lit = lit;
    light.since = cycle;
  }
}

void Leds::write_state(const Board& board, std::string& out) const {
  std::uint64_t now = board.attached() ? board.machine().s.cycles : 0;
  std::vector<bool> on;
  out += ",\"brightness\":[";
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    Light& light = lights_[i];
    std::uint64_t lit_cycles = light.lit_cycles + (light.lit ? now - std::max(light.since, stretch_start_) : 0);
    double share = now > stretch_start_ ? static_cast<double>(lit_cycles) / static_cast<double>(now - stretch_start_)
                                        : (light.lit ? 1.0 : 0.0);
    // Two decimals are all the eye tells apart.
    out += (i ? "," : "") + std::to_string(static_cast<double>(std::lround(share * 100)) / 100.0).substr(0, 4);
    on.push_back(light.lit);
    light.lit_cycles = 0;
  }
  out += ']';
  stretch_start_ = std::max(stretch_start_, now);
  append_flags(out, "on", on);
}

}  // namespace board
