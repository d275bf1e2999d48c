// The virtual board: parts wired to the machine's pins, reacting to what the
// program does to them and driving pins of their own, as an observer of the
// machine that passes every callback on to the observer installed before it.
//
//   std::string error;
//   std::unique_ptr<board::Board> board = board::Board::create(wiring_json, error);
//   board->attach(machine);    // after the caller's own observer
//   machine.run(limit);
//   std::string state = board->state_json();
//   board->input(R"({"part": "keys", "action": "press", "key": "5"})", error);
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/part.h"
#include "board/wiring.h"
#include "sim/machine.h"

namespace board {

class Board final : public sim::Observer {
 public:
  explicit Board(const Wiring& wiring);
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // A board from a wiring's JSON; null with the reader's message when the
  // wiring is bad.
  [[nodiscard]] static std::unique_ptr<Board> create(const std::string& wiring_json, std::string& error);

  // Becomes the machine's observer, keeping the one installed before, and
  // powers the parts on.
  void attach(sim::Machine& machine);
  // Puts the observer before it back and releases every pin it drives.
  void detach();
  // After the machine's state was replaced (reset, load, step back): the
  // pins the parts drive are driven again and the parts' clocks follow the
  // machine's. The snapshot and the input do it too.
  void sync();

  // {"cycle": n, "seconds": s, "parts": [{"id": ..., "type": ..., ...}, ...]}
  [[nodiscard]] std::string state_json();
  // An input event {"part": id, "action": ..., ...}; false with a message
  // when it names no part or the part takes no such event.
  [[nodiscard]] bool input(const std::string& event_json, std::string& error);

  [[nodiscard]] const std::vector<std::unique_ptr<Part>>& parts() const { return parts_; }
  [[nodiscard]] Part* part(const std::string& id) const;

  // ---- For the parts ----
  [[nodiscard]] sim::Machine& machine() const { return *machine_; }
  [[nodiscard]] bool attached() const { return machine_ != nullptr; }
  // The pin's level now (the program's latch, the parts and the outside).
  [[nodiscard]] bool level(Pin pin) const { return (machine_->pins(pin.port) >> pin.bit) & 1; }
  // The level the program's port latch gives the pin (1: released).
  [[nodiscard]] bool latch(Pin pin) const { return (machine_->s.sfr[pin.port << 4] >> pin.bit) & 1; }
  // Whether `part` pulls the pin low; a pin is low when any part pulls it.
  void drive(const Part& part, Pin pin, bool low);
  // Seconds of simulated time at a machine cycle.
  [[nodiscard]] double seconds(std::uint64_t cycle) const;

  // ---- sim::Observer ----
  void pins_changed(int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override;
  bool accessed(sim::Space space, std::uint16_t address, bool write, std::uint8_t value) override;
  void uart_sent(std::uint8_t byte, std::uint64_t cycle) override;
  void uart_received(std::uint8_t byte, std::uint64_t cycle) override;
  void retired(std::uint16_t pc, std::uint64_t cycle) override;
  void interrupt_entered(sim::InterruptSource source, std::uint16_t return_address) override;
  void interrupt_left(std::uint16_t return_address) override;

 private:
  using PortMasks = std::array<std::uint8_t, 4>;
  void apply(int port, bool always);

  std::vector<std::unique_ptr<Part>> parts_;
  std::vector<PortMasks> pulls_;  // per part: the pins it pulls low
  PortMasks applied_{};           // the pins the board pulls low on the machine
  PortMasks owned_{};             // the pins it ever pulled
  sim::Machine* machine_ = nullptr;
  sim::Observer* next_ = nullptr;
};

}  // namespace board
