// The keypad: a pressed key joins its row and column lines, read by the
// example's interrupt routine through the columns ANDed onto INT0, and by
// a program that scans the other way round.
#include "board/keypad.h"

#include <gtest/gtest.h>

#include "board_rig.h"

namespace {

TEST(Keypad, APressIsReadByTheInterruptRoutine) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("keypad");
  rig->run_for(0.001);
  EXPECT_EQ(rig->machine.pins(3) & 0x04, 0x04);  // INT0 high: no key
  struct Press {
    const char* event;
    const char* name;
    const char* leds;  // the key's number, bit 0 first
  };
  const Press presses[] = {
      {R"("key": "6")", "6", "01100000"},  // row 1, column 2: 6
      {R"("key": "#")", "#", "01110000"},  // row 3, column 2: 14
      {R"("index": 3)", "A", "11000000"},  // row 0, column 3: 3
      {R"("key": "1")", "1", "00000000"},
  };
  std::string typed;
  for (const Press& press : presses) {
    SCOPED_TRACE(press.name);
    rig->input(std::string(R"({"part": "keypad", "action": "press", )") + press.event + "}");
    EXPECT_EQ(rig->machine.pins(3) & 0x04, 0);  // the column pulls INT0 low
    rig->run_for(0.005);
    typed += press.name;
    EXPECT_EQ(rig->text("terminal", "output"), typed);
    EXPECT_EQ(rig->flags("leds", "on"), press.leds);
    // Held down, it interrupts no more.
    rig->run_for(0.005);
    EXPECT_EQ(rig->text("terminal", "output"), typed);
    rig->input(std::string(R"({"part": "keypad", "action": "release", )") + press.event + "}");
    rig->run_for(0.001);
  }
}

TEST(Keypad, ColumnsDrivenLowAreReadOnTheRows) {
  BoardRig rig(
      "        org 0\n"
      "        mov p1,#0efh\n"  // column 0 (P1.4) low, the rest released
      "read:   mov p2,p1\n"
      "        sjmp read\n",
      R"({"parts": [{"type": "keypad", "id": "k", "rows": ["P1.0", "P1.1", "P1.2", "P1.3"],
                     "columns": ["P1.4", "P1.5", "P1.6", "P1.7"]}]})");
  rig.run_for(0.001);
  EXPECT_EQ(rig.machine.pins(2), 0xEF);
  rig.input(R"({"part": "k", "action": "press", "key": "7"})");  // row 2, column 0
  rig.input(R"({"part": "k", "action": "press", "key": "5"})");  // row 1, column 1: its column is high
  rig.run_for(0.001);
  EXPECT_EQ(rig.machine.pins(2), 0xEB);
  EXPECT_EQ(rig.flags("k", "pressed"), "0000010010000000");
  rig.input(R"({"part": "k", "action": "release", "key": "7"})");
  rig.run_for(0.001);
  EXPECT_EQ(rig.machine.pins(2), 0xEF);
}

}  // namespace
