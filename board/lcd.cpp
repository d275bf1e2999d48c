#include "board/lcd.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "board/board.h"

namespace board {

namespace {

constexpr double INSTRUCTION_SECONDS = 37e-6;  // most instructions
constexpr double HOME_SECONDS = 1.52e-3;       // clear display and return home
constexpr double DATA_SECONDS = 37e-6 + 4e-6;  // a data write or read: the instruction's time and tADD
constexpr double POWER_ON_SECONDS = 10e-3;     // the internal reset keeps BF set this long
constexpr double BLINK_SECONDS = 0.4096;       // the cursor's blink: on this long, off as long
constexpr std::uint8_t BLANK = 0x20;
constexpr std::uint8_t BUSY_FLAG = 0x80;
constexpr int LINE_2 = 0x40;       // display RAM address of the second line
constexpr int LINE_LENGTH_2 = 40;  // characters a line in 2-line mode
constexpr int LINE_LENGTH_1 = 80;  // the one line of 1-line mode
constexpr int CGRAM_SIZE = 64;

struct Size {
  const char* name;
  int columns, rows;
};
constexpr Size SIZES[] = {{"16x2", 16, 2}, {"8x2", 8, 2},   {"16x1", 16, 1}, {"16x4", 16, 4},
                          {"20x2", 20, 2}, {"20x4", 20, 4}, {"40x2", 40, 2}};

}  // namespace

// A row of the instruction table: the highest bit set in the instruction
// chooses it.
struct Lcd::Command {
  std::uint8_t bit;
  double seconds;
  void (Lcd::*run)(std::uint8_t instruction);
};

const Lcd::Command Lcd::COMMANDS[] = {
    {0x80, INSTRUCTION_SECONDS, &Lcd::set_ddram_address},
    {0x40, INSTRUCTION_SECONDS, &Lcd::set_cgram_address},
    {0x20, INSTRUCTION_SECONDS, &Lcd::function_set},
    {0x10, INSTRUCTION_SECONDS, &Lcd::shift},
    {0x08, INSTRUCTION_SECONDS, &Lcd::display_control},
    {0x04, INSTRUCTION_SECONDS, &Lcd::entry_mode},
    {0x02, HOME_SECONDS, &Lcd::return_home},
    {0x01, HOME_SECONDS, &Lcd::clear_display},
};

Lcd::Lcd(const PartWiring& wiring, std::size_t slot) : Part(wiring, slot) {
  for (const Size& size : SIZES)
    if (wiring.options[LCD_SIZE] == size.name) columns_ = size.columns, rows_ = size.rows;
}

// The internal reset: clear display, 8-bit interface, one line, display,
// cursor and blink off, increment without shift.
void Lcd::power_on(double now) {
  clear_display(0x01);
  function_set(0x30);
  display_control(0x08);
  entry_mode(0x06);
  std::memset(cgram_, 0, sizeof cgram_);
  busy_until_ = now + POWER_ON_SECONDS;
  last_seen_ = now;
  second_nibble_ = false;
  powered_at_ = busy_until_;
}

void Lcd::attached(Board& board) {
  power_on(board.seconds(board.machine().s.cycles));
  refresh(board);
}

void Lcd::refresh(Board& board) {
  double now = board.seconds(board.machine().s.cycles);
  // The machine went back (reset or step back): the controller, still
  // powered, is done with whatever it was doing.
  if (now < last_seen_) busy_until_ = powered_at_ = 0;
  last_seen_ = now;
  bool reading = line_high(board, LCD_E) && !pins(LCD_RW).empty() && line_high(board, LCD_RW);
  if (reading_ && !reading) reading_ = false;
  output(board, reading_);
}

bool Lcd::line_high(const Board& board, int field) const { return board.level(pins(field)[0]); }

void Lcd::pins_changed(Board& board, int port, std::uint8_t old_pins, std::uint8_t pins_now, std::uint64_t cycle) {
  Pin e = pins(LCD_E)[0];
  if (e.port != port) return;
  bool was_high = (old_pins >> e.bit) & 1;
  bool high = (pins_now >> e.bit) & 1;
  if (was_high == high) return;
  double now = board.seconds(cycle);
  last_seen_ = now;
  bool rw = !pins(LCD_RW).empty() && line_high(board, LCD_RW);
  // A fall of E with RW high outside a read moves nothing.
  if (high && rw)
    start_read(board, now);
  else if (!high && reading_)
    end_read(board, now);
  else if (!high && !rw)
    write(board, now);
}

// The data lines as the byte D7-D0; lines not wired read 0. With four wired
// they are D7-D4.
void Lcd::write(Board& board, double now) {
  const std::vector<Pin>& data = pins(LCD_DATA);
  int first = data.size() == 4 ? 4 : 0;
  std::uint8_t bus = 0;
  for (std::size_t i = 0; i < data.size(); ++i)
    if (board.level(data[i])) bus = static_cast<std::uint8_t>(bus | 1u << (first + static_cast<int>(i)));
  std::uint8_t value = bus;
  if (!eight_bit_) {
    second_nibble_ = !second_nibble_;
    if (second_nibble_) {
      high_nibble_ = static_cast<std::uint8_t>(bus & 0xF0);
      return;
    }
    value = static_cast<std::uint8_t>(high_nibble_ | bus >> 4);
  }
  if (busy(now)) {
    // E's first fall after the port pins reset high is lost too, but only
    // the losses after power on are the program's fault.
    if (now >= powered_at_) ++ignored_;
    return;
  }
  if (line_high(board, LCD_RS)) {
    write_data(value);
    busy_until_ = now + DATA_SECONDS;
    return;
  }
  for (const Command& command : COMMANDS)
    if (value & command.bit) {
      (this->*command.run)(value);
      busy_until_ = now + command.seconds;
      return;
    }
}

// E rose with RW high: the busy flag and address counter (RS low) or the
// data at the counter (RS high) go out, in 4-bit mode the high nibble first.
void Lcd::start_read(Board& board, double now) {
  bool first = eight_bit_ || !second_nibble_;
  if (first) {
    read_data_ = line_high(board, LCD_RS);
    std::uint8_t at = in_cgram_ ? cgram_[address_ & (CGRAM_SIZE - 1)] : ddram_[address_ & 0x7F];
    read_value_ = read_data_ ? at : static_cast<std::uint8_t>((busy(now) ? BUSY_FLAG : 0) | (address_ & 0x7F));
  }
  reading_ = true;
  output(board, true);
}

void Lcd::end_read(Board& board, double now) {
  reading_ = false;
  output(board, false);
  if (!eight_bit_) {
    second_nibble_ = !second_nibble_;
    if (second_nibble_) return;
  }
  if (read_data_ && !busy(now)) {
    move_address(increment_);
    busy_until_ = now + DATA_SECONDS;
  }
}

// Drives the data lines with the value being read, or releases them.
void Lcd::output(Board& board, bool driving) {
  std::uint8_t bus = eight_bit_ ? read_value_
                                : static_cast<std::uint8_t>(second_nibble_ ? read_value_ << 4 : (read_value_ & 0xF0));
  const std::vector<Pin>& data = pins(LCD_DATA);
  int first = data.size() == 4 ? 4 : 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    int bit = first + static_cast<int>(i);
    bool released = !eight_bit_ && bit < 4;  // 4-bit mode: D3-D0 are not driven
    board.drive(*this, data[i], driving && !released && !((bus >> bit) & 1));
  }
}

void Lcd::write_data(std::uint8_t value) {
  if (in_cgram_) {
    cgram_[address_ & (CGRAM_SIZE - 1)] = value;
  } else {
    ddram_[address_ & 0x7F] = value;
    if (shift_on_write_) shift(increment_ ? 0x18 : 0x1C);
  }
  move_address(increment_);
}

// The counter steps through the addresses that exist: 00h-27h and 40h-67h
// with two lines, 00h-4Fh with one; CG RAM wraps at 64.
void Lcd::move_address(bool up) {
  if (in_cgram_) {
    address_ = static_cast<std::uint8_t>((address_ + (up ? 1 : CGRAM_SIZE - 1)) & (CGRAM_SIZE - 1));
    return;
  }
  int length = two_lines_ ? LINE_LENGTH_2 : LINE_LENGTH_1;
  int line = two_lines_ && address_ >= LINE_2 ? 1 : 0;
  int position = address_ - line * LINE_2;
  position += up ? 1 : -1;
  if (two_lines_ && (position == length || position < 0)) {
    line = 1 - line;  // past 27h to 40h, past 67h to 00h, and back
    position = up ? 0 : length - 1;
  } else if (!two_lines_) {
    position = (position + length) % length;
  }
  address_ = static_cast<std::uint8_t>(line * LINE_2 + position);
}

void Lcd::set_ddram_address(std::uint8_t instruction) {
  address_ = static_cast<std::uint8_t>(instruction & 0x7F);
  in_cgram_ = false;
}

void Lcd::set_cgram_address(std::uint8_t instruction) {
  address_ = static_cast<std::uint8_t>(instruction & (CGRAM_SIZE - 1));
  in_cgram_ = true;
}

void Lcd::function_set(std::uint8_t instruction) {
  bool eight_bit = instruction & 0x10;
  if (eight_bit != eight_bit_) second_nibble_ = false;
  eight_bit_ = eight_bit;
  two_lines_ = instruction & 0x08;
  tall_font_ = instruction & 0x04;
}

// S/C (bit 3): the display, else the cursor; R/L (bit 2): to the right.
void Lcd::shift(std::uint8_t instruction) {
  bool display = instruction & 0x08;
  bool right = instruction & 0x04;
  if (!display) {
    move_address(right);
    return;
  }
  int length = two_lines_ ? LINE_LENGTH_2 : LINE_LENGTH_1;
  shift_ = (shift_ + (right ? length - 1 : 1)) % length;
}

void Lcd::display_control(std::uint8_t instruction) {
  display_ = instruction & 0x04;
  cursor_ = instruction & 0x02;
  blink_ = instruction & 0x01;
}

void Lcd::entry_mode(std::uint8_t instruction) {
  increment_ = instruction & 0x02;
  shift_on_write_ = instruction & 0x01;
}

void Lcd::return_home(std::uint8_t /*instruction*/) {
  address_ = 0;
  in_cgram_ = false;
  shift_ = 0;
}

void Lcd::clear_display(std::uint8_t /*instruction*/) {
  std::memset(ddram_, BLANK, sizeof ddram_);
  address_ = 0;
  in_cgram_ = false;
  increment_ = true;
  shift_ = 0;
}

// The display RAM address shown at a place, or -1 where nothing is: with
// two lines rows 0 and 2 show the first line, rows 1 and 3 the second
// (rows 2 and 3 from the character after rows 0 and 1 end); with one line
// only row 0 shows it.
int Lcd::address_at(int row, int column) const {
  if (!two_lines_) return row == 0 ? (column + shift_) % LINE_LENGTH_1 : -1;
  int line = row % 2;
  int start = row / 2 * columns_;
  return line * LINE_2 + (start + column + shift_) % LINE_LENGTH_2;
}

std::string Lcd::row_text(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    int address = address_at(row, column);
    text += static_cast<char>(display_ && address >= 0 ? ddram_[address] : BLANK);
  }
  return text;
}

void Lcd::write_state(const Board& board, std::string& out) const {
  double now = board.attached() ? board.seconds(board.machine().s.cycles) : 0;
  out += ",\"rows\":" + std::to_string(rows_) + ",\"columns\":" + std::to_string(columns_);
  out += display_ ? ",\"display\":1" : ",\"display\":0";
  out += ",\"lines\":[";
  for (int row = 0; row < rows_; ++row) {
    if (row) out += ',';
    append_json_string(out, row_text(row), true);
  }
  out += "],\"cursor\":";
  std::string cursor = "null";
  if (display_ && (cursor_ || blink_) && !in_cgram_)
    for (int row = 0; row < rows_; ++row)
      for (int column = 0; column < columns_; ++column)
        if (address_at(row, column) == address_) cursor = "[" + std::to_string(row) + "," + std::to_string(column) + "]";
  out += cursor;
  out += cursor_ ? ",\"underline\":1" : ",\"underline\":0";
  out += blink_ ? ",\"blink\":1" : ",\"blink\":0";
  out += static_cast<long long>(std::floor(now / BLINK_SECONDS)) % 2 == 0 ? ",\"blinkOn\":1" : ",\"blinkOn\":0";
  out += busy(now) ? ",\"busy\":1" : ",\"busy\":0";
  out += eight_bit_ ? ",\"eightBit\":1" : ",\"eightBit\":0";
  out += two_lines_ ? ",\"twoLines\":1" : ",\"twoLines\":0";
  out += ",\"address\":" + std::to_string(address_);
  append_numbers(out, "cgram", std::vector<std::uint32_t>(std::begin(cgram_), std::end(cgram_)));
  out += ",\"ignored\":" + std::to_string(ignored_);
}

}  // namespace board
