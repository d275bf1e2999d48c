// The instruction-set table (forms, lengths, cycles) against the encoders:
// every defined opcode, written as a statement from its row, must assemble to
// that opcode with the row's length; and its cycles against the s51
// simulator's clock count for the opcode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/instruction_set.h"
#include "encoding/statement_harness.h"
#include "support/external_program.h"
#include "support/test_support.h"

namespace {

std::string hex_word(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0%04Xh", value & 0xFFFFu);
  return text;
}

// A statement for `opcode` made from its row: registers from the opcode's
// index, addr11 targets in the opcode's page column, other values anywhere in
// reach of ORIGIN.
std::string statement_for(const InstructionForm& form, int index) {
  std::string line = form.mnemonic;
  std::string operands = form.operands;
  int directs = 0;
  std::size_t at = 0;
  while (at < operands.size()) {
    std::size_t comma = operands.find(',', at);
    if (comma == std::string::npos) comma = operands.size();
    std::string word = operands.substr(at, comma - at);
    std::string text = word;
    if (word == "Rn")
      text = "r" + std::to_string(index);
    else if (word == "@Ri")
      text = "@r" + std::to_string(index);
    else if (word == "direct")
      text = directs++ == 0 ? "30h" : "41h";
    else if (word == "#data")
      text = "#5Ah";
    else if (word == "#data16")
      text = "#1234h";
    else if (word == "bit")
      text = "21h";
    else if (word == "/bit")
      text = "/21h";
    else if (word == "rel")
      text = hex_word(ORIGIN);
    else if (word == "addr11")
      text = hex_word(static_cast<unsigned>(index) << 8 | 0x45);
    else if (word == "addr16")
      text = hex_word(0xABCD);
    line += (at == 0 ? " " : ",") + text;
    at = comma + 1;
  }
  return line;
}

class InstructionSetTest : public StatementTest {};

TEST_F(InstructionSetTest, EveryDefinedOpcodeAssemblesFromItsRowWithTheRowsLength) {
  int defined = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    int index = -1;
    const InstructionForm* form = instruction_form(static_cast<std::uint8_t>(opcode), &index);
    if (!form) {
      EXPECT_EQ(opcode, 0xA5) << "only A5h is undefined";
      continue;
    }
    ++defined;
    std::string line = statement_for(*form, index);
    SCOPED_TRACE(line);
    Assembled result = assemble(line);
    ASSERT_FALSE(result.code.empty());
    EXPECT_EQ(result.code[0], opcode);
    EXPECT_EQ(result.code.size(), form->bytes);
    EXPECT_EQ(result.advance, form->bytes);
    EXPECT_EQ(result.errors, 0);
  }
  EXPECT_EQ(defined, 255);
}

// s51 steps each defined opcode once from 0000h, with zero bytes for its
// operands, and says how many oscillator clocks it took: twelve a cycle.
TEST(InstructionSetCycles, EveryOpcodeTakesTheCyclesTheSimulatorCounts) {
  REQUIRE_PROGRAM("s51", "sdcc-ucsim");
  std::vector<int> opcodes;
  std::string commands;
  for (int opcode = 0; opcode < 256; ++opcode) {
    if (!instruction_form(static_cast<std::uint8_t>(opcode))) continue;
    opcodes.push_back(opcode);
    char lines[64];
    std::snprintf(lines, sizeof lines, "set memory rom 0 0x%02x 0 0\npc 0\nstep\n", opcode);
    commands += lines;
  }
  std::string dir = make_temp_dir("korvax-cycles");
  write_file(dir + "/commands", commands + "quit\n");
  RunResult run = run_program(dir, "/bin/sh", {"-c", "timeout 60 s51 -t 8051 -R 1 -b < commands"});
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;

  std::vector<int> ticks;
  std::istringstream log(run.output);
  const std::string marker = "stepped ";
  for (std::string line; std::getline(log, line);) {
    std::size_t at = line.find(marker);
    if (at != std::string::npos) ticks.push_back(std::stoi(line.substr(at + marker.size())));
  }
  ASSERT_EQ(ticks.size(), opcodes.size()) << run.output;
  for (std::size_t i = 0; i < opcodes.size(); ++i) {
    const InstructionForm* form = instruction_form(static_cast<std::uint8_t>(opcodes[i]));
    EXPECT_EQ(form->cycles * 12, ticks[i])
        << "opcode " << std::hex << opcodes[i] << " (" << form->mnemonic << " " << form->operands << ")";
  }
}

}  // namespace
