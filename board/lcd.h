// An HD44780 character LCD: 80 bytes of display RAM, 64 of character
// generator RAM, the instruction set, the busy flag, 8-bit and 4-bit
// transfers (D7-D4 first), and reads when RW is wired. A write is latched on
// E's falling edge; during a read (RW high) the controller drives the data
// lines while E is high. Transfers while it is busy are lost, as on the chip.
#pragma once
#include <cstdint>

#include "board/part.h"

namespace board {

class Lcd final : public Part {
 public:
  Lcd(const PartWiring& wiring, std::size_t slot);
  void attached(Board& board) override;
  void refresh(Board& board) override;
  void pins_changed(Board& board, int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override;
  // ,"rows":2,"columns":16,"display":1,"lines":["..",".."] (one code point
  // per character code), "cursor":[row,column] or null, "underline","blink",
  // "blinkOn" (the blink's phase now), "busy","eightBit","twoLines",
  // "address","cgram":[64 bytes],"ignored" (transfers lost while busy).
  void write_state(const Board& board, std::string& out) const override;

  // The visible characters of a row, as the codes in display RAM.
  [[nodiscard]] std::string row_text(int row) const;

 private:
  struct Command;
  static const Command COMMANDS[];

  void power_on(double now);
  void write(Board& board, double now);
  void start_read(Board& board, double now);
  void end_read(Board& board, double now);
  void execute(std::uint8_t instruction, double now);
  void write_data(std::uint8_t value);
  void move_address(bool up);
  void output(Board& board, bool driving);
  [[nodiscard]] bool busy(double now) const { return now < busy_until_; }
  [[nodiscard]] bool line_high(const Board& board, int field) const;
  [[nodiscard]] int address_at(int row, int column) const;

  // The instructions, one per row of the instruction table.
  void set_ddram_address(std::uint8_t instruction);
  void set_cgram_address(std::uint8_t instruction);
  void function_set(std::uint8_t instruction);
  void shift(std::uint8_t instruction);
  void display_control(std::uint8_t instruction);
  void entry_mode(std::uint8_t instruction);
  void return_home(std::uint8_t instruction);
  void clear_display(std::uint8_t instruction);

  int rows_ = 2, columns_ = 16;
  std::uint8_t ddram_[128] = {};
  std::uint8_t cgram_[64] = {};
  std::uint8_t address_ = 0;  // the address counter
  bool in_cgram_ = false;     // the counter addresses CG RAM (after its set address)
  bool increment_ = true;     // I/D
  bool shift_on_write_ = false;  // S
  bool display_ = false, cursor_ = false, blink_ = false;
  bool eight_bit_ = true, two_lines_ = false, tall_font_ = false;
  int shift_ = 0;             // display shift, characters to the left
  double busy_until_ = 0;     // seconds
  double powered_at_ = 0;     // the end of the power-on reset
  double last_seen_ = 0;      // the latest time it saw, to tell a machine that went back
  bool second_nibble_ = false;  // 4-bit mode: the next transfer is the low nibble
  std::uint8_t high_nibble_ = 0;
  bool reading_ = false;      // E is high with RW high: the data lines are driven
  std::uint8_t read_value_ = 0;
  bool read_data_ = false;    // the read in progress is of data (RS high)
  std::uint32_t ignored_ = 0;
};

}  // namespace board
