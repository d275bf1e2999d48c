// A terminal on the UART: it shows the bytes the program sends and feeds
// the bytes typed into it to the UART's receiver, which takes them as the
// program reads them.
#pragma once
#include <cstdint>

#include "board/part.h"

namespace board {

class Terminal final : public Part {
 public:
  static constexpr std::size_t KEPT = 16 * 1024;  // the latest bytes shown; older ones scroll away

  Terminal(const PartWiring& wiring, std::size_t slot) : Part(wiring, slot) {}
  void uart_sent(std::uint8_t byte) override;
  // ,"output":"...","sent":n,"pending":n: the bytes received from the
  // program (one code point U+0000-U+00FF each), how many since the start,
  // the typed bytes the program has not taken yet.
  void write_state(const Board& board, std::string& out) const override;
  // "type" with "text" (each character a byte, U+0000-U+00FF) or "bytes"
  // (numbers 0-255); "clear" empties the screen.
  [[nodiscard]] bool input(Board& board, const JsonValue& event, std::string& error) override;

 private:
  std::string output_;
  std::uint64_t sent_ = 0;
};

}  // namespace board
