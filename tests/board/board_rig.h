// What the board's tests share: a program assembled by the core and loaded
// into a machine, with a board wired to it, and the parts' snapshots read
// back from the board's JSON.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "board/json_value.h"
#include "sim/machine.h"
#include "sim/object_loader.h"
#include "sim/program_assembly.h"
#include "support/test_support.h"

class BoardRig {
 public:
  // Assembles `source` (the text of a program) and wires `wiring` to it.
  BoardRig(const std::string& source, const std::string& wiring) {
    std::string dir = make_temp_dir("korvax-board");
    write_file(dir + "/prog.asm", source);
    sim::AssembledProgram program = sim::assemble_program(dir + "/prog.asm", {});
    EXPECT_TRUE(program.completed);
    EXPECT_EQ(program.status, 0) << program.error_file << program.console;
    sim::CodeImage image;
    std::string error;
    EXPECT_TRUE(sim::read_intel_hex(program.object_file, image, error)) << error;
    machine.load(image.bytes, image.loaded);
    board = board::Board::create(wiring, error);
    EXPECT_TRUE(board) << error;
    if (board) board->attach(machine);
  }

  static std::string example(const std::string& name) {
    return read_file(std::string(KORVAX_SOURCE_DIR) + "/examples/" + name);
  }
  // An example with the wiring beside it.
  static std::unique_ptr<BoardRig> of_example(const std::string& name) {
    return std::make_unique<BoardRig>(example(name + ".asm"), example(name + ".board.json"));
  }

  // Runs to machine cycle `cycle`; the run may end no other way.
  void run_to(std::uint64_t cycle) {
    sim::Event event = machine.run(cycle);
    EXPECT_TRUE(event == sim::Event::NONE || event == sim::Event::SELF_LOOP) << "event " << static_cast<int>(event);
  }
  // Runs `seconds` of simulated time more.
  void run_for(double seconds) {
    run_to(machine.s.cycles + static_cast<std::uint64_t>(seconds * machine.crystal() / 12.0));
  }

  void input(const std::string& event) {
    std::string error;
    EXPECT_TRUE(board->input(event, error)) << error;
  }

  // The snapshot of part `id`.
  board::JsonValue part(const std::string& id) {
    board::JsonValue state;
    std::string error;
    EXPECT_TRUE(board::JsonValue::parse(board->state_json(), state, error)) << error;
    for (const board::JsonValue& part : state.find("parts")->items())
      if (part.find("id")->string() == id) return part;
    ADD_FAILURE() << "no part " << id;
    return {};
  }
  // A list of flags or numbers in a part's snapshot, as digits: "10010000".
  std::string flags(const std::string& id, const std::string& name) {
    std::string text;
    board::JsonValue state = part(id);
    for (const board::JsonValue& item : state.find(name)->items()) text += std::to_string(static_cast<int>(item.number()));
    return text;
  }
  std::string text(const std::string& id, const std::string& name) { return part(id).find(name)->string(); }

  sim::Machine machine;
  std::unique_ptr<board::Board> board;
};
