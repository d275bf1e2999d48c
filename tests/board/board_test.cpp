// The board with the examples and small programs: the parts show what the
// program does to their pins at the right cycles, the inputs reach the
// program through pins, interrupts and counters, the terminal talks to the
// UART, and the board passes every callback on to the observer before it.
#include "board/board.h"

#include <gtest/gtest.h>

#include <vector>

#include "board_rig.h"

namespace {

const char* const EXAMPLES[] = {"blink",  "leds",      "buttons",  "counter7seg", "keypad",
                                "lcd_4bit", "lcd_8bit", "uart_echo", "hello_uart", "segments"};

TEST(Board, EveryExampleAssemblesAndRunsOnItsWiring) {
  for (const char* name : EXAMPLES) {
    SCOPED_TRACE(name);
    std::unique_ptr<BoardRig> rig = BoardRig::of_example(name);
    ASSERT_TRUE(rig->board);
    rig->run_to(100000);
  }
}

// The cycle, to `step` cycles, at which the first LED changes after `from`.
std::uint64_t next_change(BoardRig& rig, std::uint64_t from, std::uint64_t step) {
  rig.run_to(from);
  char before = rig.flags("leds", "on")[0];
  while (rig.flags("leds", "on")[0] == before && rig.machine.s.cycles < from + 2000000) rig.run_to(rig.machine.s.cycles + step);
  return rig.machine.s.cycles;
}

TEST(Board, TheBlinkerTogglesItsLedEveryHalfSecond) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("blink");
  rig->run_to(1000);
  EXPECT_EQ(rig->flags("leds", "on"), "10000000");  // P1.0 low: lit
  // Ten timer overflows of 50000 cycles and the loop's few cycles each.
  std::uint64_t first = next_change(*rig, 1000, 50);
  EXPECT_GE(first, 500000u);
  EXPECT_LE(first, 500300u);
  EXPECT_EQ(rig->flags("leds", "on"), "00000000");
  std::uint64_t second = next_change(*rig, first, 50);
  EXPECT_NEAR(static_cast<double>(second - first), 500100.0, 200.0);
  EXPECT_EQ(rig->flags("leds", "on"), "10000000");
}

TEST(Board, AnLedSwitchedFasterThanTheEyeShowsItsShareOfLitTime) {
  BoardRig rig(
      "        org 0\n"
      "        clr p1.2\n"
      "loop:   setb p1.0\n"  // lit for this instruction's cycle
      "        clr p1.0\n"   // dark for these five
      "        nop\n"
      "        nop\n"
      "        sjmp loop\n",
      R"({"parts": [{"type": "leds", "id": "leds", "pins": ["P1.0", "P1.1", "P1.2"]}]})");
  rig.run_for(0.01);
  (void)rig.part("leds");  // a snapshot starts the stretch the next one measures
  rig.run_for(0.01);
  board::JsonValue leds = rig.part("leds");
  const std::vector<board::JsonValue>& brightness = leds.find("brightness")->items();
  EXPECT_NEAR(brightness[0].number(), 1.0 / 6, 0.01);
  EXPECT_EQ(brightness[1].number(), 1);
  EXPECT_EQ(brightness[2].number(), 0);
  // Nothing has run since: each shows as it is.
  EXPECT_EQ(rig.flags("leds", "brightness"), rig.flags("leds", "on"));
}

TEST(Board, SwitchesAreReadAndButtonsInterrupt) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("buttons");
  rig->run_to(1000);
  EXPECT_EQ(rig->flags("leds", "on"), "00000000");
  rig->input(R"({"part": "switches", "action": "toggle", "index": 0})");
  rig->input(R"({"part": "switches", "action": "set", "index": 3, "on": true})");
  rig->run_for(0.001);
  EXPECT_EQ(rig->flags("switches", "closed"), "10010000");
  EXPECT_EQ(rig->flags("switches", "levels"), "01101111");
  EXPECT_EQ(rig->flags("leds", "on"), "10010000");
  // INT0 inverts once per press, however long the button is held.
  rig->input(R"({"part": "buttons", "action": "press", "index": 0})");
  rig->run_for(0.005);
  EXPECT_EQ(rig->flags("buttons", "closed"), "10");
  EXPECT_EQ(rig->flags("leds", "on"), "01101111");
  rig->input(R"({"part": "buttons", "action": "release", "index": 0})");
  rig->run_for(0.001);
  EXPECT_EQ(rig->flags("leds", "on"), "01101111");
  // Pressed and let go before the machine ran a cycle: the button stays
  // down until it has, so that INT1 sees the edge.
  rig->input(R"({"part": "buttons", "action": "press", "index": 1})");
  rig->input(R"({"part": "buttons", "action": "release", "index": 1})");
  EXPECT_EQ(rig->flags("buttons", "closed"), "01");
  rig->run_for(0.001);
  EXPECT_EQ(rig->flags("buttons", "closed"), "00");
  EXPECT_EQ(rig->flags("leds", "on"), "10010000");
}

TEST(Board, AButtonOnT0IsCountedByTheTimer) {
  BoardRig rig(
      "        org 0\n"
      "        mov tmod,#05h\n"  // timer 0 counts T0's falling edges
      "        setb tr0\n"
      "show:   mov p1,tl0\n"
      "        sjmp show\n",
      R"({"parts": [{"type": "buttons", "id": "b", "pins": "P3.4"},
                    {"type": "leds", "id": "leds", "pins": "P1"}]})");
  for (int press = 0; press < 3; ++press) {
    rig.run_for(0.001);
    rig.input(R"({"part": "b", "action": "press", "index": 0})");
    rig.run_for(0.001);
    rig.input(R"({"part": "b", "action": "release", "index": 0})");
  }
  rig.run_for(0.001);
  EXPECT_EQ(rig.flags("leds", "on"), "11000000");
}

TEST(Board, TheTerminalEchoesThroughTheUart) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("uart_echo");
  rig->run_for(0.05);
  EXPECT_EQ(rig->text("terminal", "output"), "Type and I echo.\r\n");
  rig->input(R"({"part": "terminal", "action": "type", "text": "hi\r"})");
  rig->input(R"({"part": "terminal", "action": "type", "bytes": [233]})");
  EXPECT_EQ(rig->part("terminal").find("pending")->number(), 4);
  rig->run_for(0.05);
  // A byte from 80h up comes back as its code point (U+00E9, here in UTF-8).
  EXPECT_EQ(rig->text("terminal", "output"), "Type and I echo.\r\nhi\r\n\xC3\xA9");
  EXPECT_EQ(rig->part("terminal").find("pending")->number(), 0);
  rig->input(R"({"part": "terminal", "action": "clear"})");
  EXPECT_EQ(rig->text("terminal", "output"), "");
}

// Counts what reaches it.
struct Recorder : sim::Observer {
  void pins_changed(int, std::uint8_t, std::uint8_t, std::uint64_t) override { ++pin_changes; }
  void uart_sent(std::uint8_t byte, std::uint64_t) override { sent += static_cast<char>(byte); }
  bool accessed(sim::Space, std::uint16_t, bool, std::uint8_t) override { return true; }
  int pin_changes = 0;
  std::string sent;
};

TEST(Board, TheObserverBeforeSeesEverythingAndGetsItsPlaceBack) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("hello_uart");
  Recorder recorder;
  rig->board->detach();
  rig->machine.set_observer(&recorder);
  rig->board->attach(rig->machine);
  rig->machine.watch(sim::Space::DATA, 0x40, true);  // a watch the recorder stops at
  EXPECT_EQ(rig->machine.run(2000000), sim::Event::SELF_LOOP);
  EXPECT_EQ(recorder.sent, "Hello from the 8051!\r\n");
  EXPECT_EQ(rig->text("terminal", "output"), recorder.sent);
  rig->board->detach();
  EXPECT_EQ(rig->machine.observer(), &recorder);

  BoardRig watched("        org 0\n        mov 40h,#1\nfinish: sjmp finish\n", R"({"parts": []})");
  watched.board->detach();
  watched.machine.set_observer(&recorder);
  watched.board->attach(watched.machine);
  watched.machine.watch(sim::Space::DATA, 0x40, true);
  EXPECT_EQ(watched.machine.run(1000), sim::Event::WATCH);
}

TEST(Board, PinsAreDrivenAgainAfterTheMachineIsReset) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("buttons");
  rig->input(R"({"part": "switches", "action": "toggle", "index": 5})");
  EXPECT_EQ(rig->machine.pins(2), 0xDF);
  rig->machine.reset();
  EXPECT_EQ(rig->machine.pins(2), 0xFF);
  rig->board->sync();
  EXPECT_EQ(rig->machine.pins(2), 0xDF);
  rig->board->detach();
  EXPECT_EQ(rig->machine.pins(2), 0xFF);
}

TEST(Board, InputEventsThatFitNoPartAreRefused) {
  std::unique_ptr<BoardRig> rig = BoardRig::of_example("keypad");
  const std::pair<const char*, const char*> cases[] = {
      {"[1]", "naming its \"part\""},
      {R"({"part": "nothing"})", "no part 'nothing'"},
      {R"({"part": "leds", "action": "press"})", "takes no input"},
      {R"({"part": "keypad", "action": "toggle", "index": 0})", "takes \"press\" and \"release\""},
      {R"({"part": "keypad", "action": "press", "index": 16})", "\"index\" from 0 to 15"},
      {R"({"part": "keypad", "action": "press", "key": "E"})", "no key 'E'"},
      {R"({"part": "terminal", "action": "type", "text": "\u20ac"})", "U+0000 to U+00FF"},
      {R"({"part": "terminal", "action": "type", "bytes": [256]})", "numbers from 0 to 255"},
      {"{\"part\": ", "not JSON"},
  };
  for (const auto& [event, message] : cases) {
    std::string error;
    EXPECT_FALSE(rig->board->input(event, error)) << event;
    EXPECT_NE(error.find(message), std::string::npos) << event << ": " << error;
  }
}

}  // namespace
