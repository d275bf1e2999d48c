// What every part of the board has: its wiring, the machine's events it
// reacts to, its input events and its piece of the state snapshot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/json_value.h"
#include "board/wiring.h"

namespace board {

class Board;

class Part {
 public:
  Part(PartWiring wiring, std::size_t slot);
  virtual ~Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  [[nodiscard]] const std::string& id() const { return wiring_.id; }
  [[nodiscard]] PartType type() const { return wiring_.type; }
  // The part's place on the board, which keeps the pins it pulls low by it.
  [[nodiscard]] std::size_t slot() const { return slot_; }
  [[nodiscard]] const std::vector<Pin>& pins(int field) const { return wiring_.pins[static_cast<std::size_t>(field)]; }
  [[nodiscard]] bool on_port(int port) const { return (ports_ >> port) & 1; }

  // Power on: the part's first levels on its pins.
  virtual void attached(Board& /*board*/) {}
  // The pins may have been changed behind the part's back (a reset, a step
  // back): it drives again what it drives from the pins as they are.
  virtual void refresh(Board& /*board*/) {}
  // A port the part is on changed its pins.
  virtual void pins_changed(Board& /*board*/, int /*port*/, std::uint8_t /*old_pins*/, std::uint8_t /*pins*/,
                            std::uint64_t /*cycle*/) {}
  virtual void uart_sent(std::uint8_t /*byte*/) {}
  // The part's members of the snapshot, each after a comma: ,"on":[1,0].
  virtual void write_state(const Board& board, std::string& out) const = 0;
  // An input event ({"part": id, "action": ..., ...}); false with a message
  // when the part takes no such event.
  [[nodiscard]] virtual bool input(Board& board, const JsonValue& event, std::string& error);

 protected:
  // The event's "index" (or the position of its "key" among `keys`), below `count`.
  [[nodiscard]] bool event_index(const JsonValue& event, std::size_t count, std::size_t& index, std::string& error,
                                 const char* const* keys = nullptr) const;
  [[nodiscard]] static std::string action_of(const JsonValue& event);

  PartWiring wiring_;

 private:
  std::size_t slot_;
  std::uint8_t ports_ = 0;
};

// Presses the program gets to see: a release that comes before the machine
// ran a cycle since its press (a click while the machine is paused) waits
// until it has, so that an edge or a scan can find the key down.
class Presses {
 public:
  explicit Presses(std::size_t count) : pressed_at_(count, 0), waiting_(count, false) {}
  void press(std::size_t index, std::uint64_t cycle) {
    pressed_at_[index] = cycle;
    waiting_[index] = false;
  }
  // Whether the key can go up now; if not, it waits for `due`.
  [[nodiscard]] bool release(std::size_t index, std::uint64_t cycle);
  // The waiting releases whose time has come, each given once; false when none.
  [[nodiscard]] bool due(std::size_t index, std::uint64_t cycle);
  [[nodiscard]] std::size_t size() const { return waiting_.size(); }

 private:
  std::vector<std::uint64_t> pressed_at_;
  std::vector<bool> waiting_;
};

// ,"name":[1,0,...]
void append_flags(std::string& out, const char* name, const std::vector<bool>& flags);
// ,"name":[12,0,...]
void append_numbers(std::string& out, const char* name, const std::vector<std::uint32_t>& numbers);

}  // namespace board
