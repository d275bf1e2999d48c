// The HD44780: the examples' text in 4-bit and 8-bit mode, the instructions
// worked through one by one with the busy flag, the address counter and
// the data read back, and a transfer lost while the controller is busy.
#include "board/lcd.h"

#include <gtest/gtest.h>

#include "board_rig.h"

namespace {

TEST(Lcd, TheExamplesWriteTheirText) {
  struct Case {
    const char* example;
    const char* line1;
    const char* line2;
    int eight_bit;
    const char* cursor;
  };
  const Case cases[] = {
      {"lcd_4bit", "Korvax 4-bit \0  ", "busy flag read  ", 0, "null"},
      {"lcd_8bit", "Hello from the  ", "8051 in 8-bit   ", 1, "1,13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    std::unique_ptr<BoardRig> rig = BoardRig::of_example(c.example);
    rig->run_for(0.2);
    board::JsonValue lcd = rig->part("lcd");
    const std::vector<board::JsonValue>& lines = lcd.find("lines")->items();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].string(), std::string(c.line1, 16));
    EXPECT_EQ(lines[1].string(), std::string(c.line2, 16));
    EXPECT_EQ(lcd.find("eightBit")->number(), c.eight_bit);
    EXPECT_EQ(lcd.find("twoLines")->number(), 1);
    EXPECT_EQ(lcd.find("display")->number(), 1);
    EXPECT_EQ(lcd.find("ignored")->number(), 0);
    const board::JsonValue* cursor = lcd.find("cursor");
    std::string at = cursor->is(board::JsonValue::Kind::NUL) ? "null"
                                                             : std::to_string(static_cast<int>(cursor->items()[0].number())) +
                                                                   "," + std::to_string(static_cast<int>(cursor->items()[1].number()));
    EXPECT_EQ(at, c.cursor);
  }
  // The 4-bit example's own character 0 in CG RAM.
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("lcd_4bit");
  rig->run_for(0.2);
  std::vector<int> glyph;
  board::JsonValue lcd = rig->part("lcd");
  for (const board::JsonValue& row : lcd.find("cgram")->items()) glyph.push_back(static_cast<int>(row.number()));
  glyph.resize(8);
  EXPECT_EQ(glyph, (std::vector<int>{0x00, 0x0A, 0x0A, 0x00, 0x11, 0x0E, 0x00, 0x00}));
}

// Routines over an 8-bit bus with RW wired: cmd and dat wait for the busy
// flag and send a; rd reads the data at the counter into a. The body's
// results go to 40h on.
std::string lcd_program(const std::string& body) {
  return "RS      equ p3.4\n"
         "E       equ p3.5\n"
         "RW      equ p3.6\n"
         "        org 0\n"
         "        ljmp main\n"
         "cmd:    lcall ready\n"
         "        sjmp put\n"
         "dat:    lcall ready\n"
         "        setb RS\n"
         "put:    mov p1,a\n"
         "        setb E\n"
         "        clr E\n"
         "        ret\n"
         "ready:  mov b,a\n"
         "        mov p1,#0ffh\n"
         "        clr RS\n"
         "        setb RW\n"
         "poll:   setb E\n"
         "        mov a,p1\n"
         "        clr E\n"
         "        jb acc.7,poll\n"
         "        clr RW\n"
         "        mov a,b\n"
         "        ret\n"
         "rd:     lcall ready\n"
         "        setb RS\n"
         "        setb RW\n"
         "        setb E\n"
         "        mov a,p1\n"
         "        clr E\n"
         "        clr RW\n"
         "        ret\n"
         "main:   mov sp,#5fh\n"
         "        mov r0,#40h\n"
         "        mov a,#38h\n"
         "        lcall cmd\n"
         "        mov a,#0ch\n"
         "        lcall cmd\n"
         "        mov a,#01h\n"
         "        lcall cmd\n" +
         body + "finish: sjmp finish\n";
}

const char* const LCD_WIRING =
    R"({"parts": [{"type": "lcd", "id": "lcd", "rs": "P3.4", "rw": "P3.6", "e": "P3.5", "data": "P1"}]})";

TEST(Lcd, InstructionsFollowTheDataSheet) {
  struct Case {
    const char* name;
    std::string body;
    const char* line1;
    const char* line2;
    std::vector<int> results;  // from 40h
  };
  auto dat = [](const char* text) {
    std::string body;
    for (const char* c = text; *c; ++c) body += "        mov a,#" + std::to_string(static_cast<int>(*c)) + "\n        lcall dat\n";
    return body;
  };
  const std::string STORE = "        mov @r0,a\n        inc r0\n";
  const std::string ADDRESS = "        lcall ready\n        setb RW\n        setb E\n        mov a,p1\n        clr E\n        clr RW\n        anl a,#7fh\n" + STORE;
  const Case cases[] = {
      {"data read back, the counter after it", dat("AB") + "        mov a,#80h\n        lcall cmd\n        lcall rd\n" + STORE + ADDRESS,
       "AB", "", {'A', 1}},
      {"27h goes on to 40h", "        mov a,#0a7h\n        lcall cmd\n" + dat("XY") + ADDRESS, "", "Y", {0x41}},
      {"decrement", "        mov a,#04h\n        lcall cmd\n        mov a,#85h\n        lcall cmd\n" + dat("AB") + ADDRESS,
       "    BA", "", {3}},
      {"display shift left", dat("ABC") + "        mov a,#18h\n        lcall cmd\n", "BC", "", {}},
      {"display shift right", dat("ABC") + "        mov a,#1ch\n        lcall cmd\n", " ABC", "", {}},
      {"cursor right", dat("A") + "        mov a,#14h\n        lcall cmd\n" + dat("B"), "A B", "", {}},
      {"shift on write", "        mov a,#07h\n        lcall cmd\n        mov a,#8fh\n        lcall cmd\n" + dat("AB"),
       "             AB", "", {}},
      {"return home undoes the shift", dat("ABC") + "        mov a,#18h\n        lcall cmd\n        mov a,#02h\n        lcall cmd\n" + ADDRESS,
       "ABC", "", {0}},
      {"clear sets increment again", "        mov a,#04h\n        lcall cmd\n        mov a,#01h\n        lcall cmd\n" + dat("AB"),
       "AB", "", {}},
      {"CG RAM written and read", "        mov a,#48h\n        lcall cmd\n        mov a,#1fh\n        lcall dat\n"
       "        mov a,#48h\n        lcall cmd\n        lcall rd\n" + STORE + ADDRESS,
       "", "", {0x1F, 0x09}},
      {"one line: 4Fh goes on to 00h", "        mov a,#30h\n        lcall cmd\n        mov a,#0cfh\n        lcall cmd\n" + dat("XY") + ADDRESS,
       "Y", "", {1}},
      {"display off", dat("AB") + "        mov a,#08h\n        lcall cmd\n", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRig rig(lcd_program(c.body), LCD_WIRING);
    rig.run_for(0.1);
    board::JsonValue lcd = rig.part("lcd");
    const std::vector<board::JsonValue>& lines = lcd.find("lines")->items();
    auto padded = [](std::string text) { return text + std::string(16 - text.size(), ' '); };
    EXPECT_EQ(lines[0].string(), padded(c.line1));
    EXPECT_EQ(lines[1].string(), padded(c.line2));
    for (std::size_t i = 0; i < c.results.size(); ++i) EXPECT_EQ(rig.machine.s.iram[0x40 + i], c.results[i]) << i;
    EXPECT_EQ(lcd.find("ignored")->number(), 0);
  }
}

TEST(Lcd, ATransferWhileBusyIsLost) {
  // Clear takes 1.52 ms; the character right after it is lost, the one
  // after 2 ms is not. E pulses without waiting for the busy flag.
  BoardRig rig(
      "        org 0\n"
      "        clr p3.4\n"  // RS low: instructions
      "        mov r7,#20\n"
      "        lcall wait\n"  // past the power-on reset
      "        mov a,#0ch\n"  // display on
      "        lcall put\n"
      "        mov r7,#1\n"
      "        lcall wait\n"
      "        mov a,#01h\n"
      "        lcall put\n"
      "        setb p3.4\n"
      "        mov a,#41h\n"
      "        lcall put\n"
      "        mov r7,#2\n"
      "        lcall wait\n"
      "        mov a,#42h\n"
      "        lcall put\n"
      "finish: sjmp finish\n"
      "put:    mov p1,a\n"
      "        setb p3.5\n"
      "        clr p3.5\n"
      "        ret\n"
      "wait:   mov r6,#250\n"
      "w:      nop\n"
      "        nop\n"
      "        djnz r6,w\n"
      "        djnz r7,wait\n"
      "        ret\n",
      R"({"parts": [{"type": "lcd", "id": "lcd", "rs": "P3.4", "e": "P3.5", "data": "P1", "size": "20x4"}]})");
  rig.machine.run(200000);
  board::JsonValue lcd = rig.part("lcd");
  EXPECT_EQ(lcd.find("ignored")->number(), 1);
  EXPECT_EQ(lcd.find("rows")->number(), 4);
  EXPECT_EQ(lcd.find("lines")->items()[0].string(), "B" + std::string(19, ' '));
  EXPECT_EQ(lcd.find("lines")->items()[2].string(), std::string(20, ' '));
}

}  // namespace
