/*
 * Turns the instruction at an address into text by finding its opcode in the instruction table and
 * walking the form's operand words from left to right. Words that need code bytes take them
 * through one running offset, so they must be met in encoding order. Direct and bit addresses
 * become the chip's names and jump targets become labels where one fits exactly; otherwise they
 * are printed in hex.
 */
#include "dap/disassembly.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dap/chip_names.h"
#include "encoding/instruction_set.h"

namespace dap {

namespace {

// korvax's hexadecimal: a leading 0 before a letter.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  // 0xA5 comes out as 0A5h, since A5h would read as a name; 0x12 stays 12h.
  return (text[0] >= 'A' && text[0] <= 'F') ? std::string("0") + text : std::string(text);
}

std::string target(std::uint16_t address, const DebugProgram& program) {
  auto label = program.label_before(address);
  // A label further back does not name this address, so only offset 0 counts.
  if (label && label->second == 0) return label->first;
  return hex(address, 4);
}

}  // namespace

Disassembled disassemble(const std::uint8_t* code, std::uint16_t address, sim::Chip chip, const DebugProgram& program) {
  // The cast wraps at 64K: an instruction at 0FFFFh takes its second byte from 0000h. The code
  // array must therefore span 65536 bytes.
  auto byte_at = [&](int offset) { return code[static_cast<std::uint16_t>(address + offset)]; };
  Disassembled result;
  std::uint8_t opcode = byte_at(0);
  int index = 0;
  const InstructionForm* form = instruction_form(opcode, &index);
  char bytes_text[4];
  // An opcode without a form becomes a one-byte db, and length keeps its default of 1.
  if (!form) {
    result.text = "db " + hex(opcode, 2);
    std::snprintf(bytes_text, sizeof bytes_text, "%02X", opcode);
    result.bytes = bytes_text;
    return result;
  }
  result.length = form->bytes;
  for (int i = 0; i < form->bytes; ++i) {
    std::snprintf(bytes_text, sizeof bytes_text, "%02X", byte_at(i));
    result.bytes += (i ? " " : "") + std::string(bytes_text);
  }
  const ChipNames& names = chip_names(chip);
  auto direct = [&](std::uint8_t value) {
    auto name = names.bytes.find(value);
    // Direct addresses below 80h are internal RAM, so they stay numbers.
    return value >= 0x80 && name != names.bytes.end() ? name->second : hex(value, 2);
  };
  auto bit = [&](std::uint8_t value) {
    auto name = names.bits.find(value);
    return name != names.bits.end() ? name->second : hex(value, 2);
  };
  // Jumps count from the following instruction: sjmp at 0100h with offset byte FEh has next =
  // 0102h, and FEh as signed -2 leads back to 0100h. addr11 keeps the top five bits of next and
  // takes opcode bits 5 to 7 as address bits 8 to 10.
  auto next = static_cast<std::uint16_t>(address + form->bytes);

  // The operand words of the table, each taking its bytes in order; MOV
  // direct,direct holds the source first.
  std::string operands = form->operands;
  bool swapped = std::strcmp(form->operands, "direct,direct") == 0;
  int at = 1;
  std::string text;
  std::size_t start = 0;
  std::vector<std::string> pieces;
  while (start <= operands.size() && !operands.empty()) {
    std::size_t comma = operands.find(',', start);
    std::string word = operands.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string piece;
    if (word == "Rn")
      piece = "r" + std::to_string(index);
    else if (word == "@Ri")
      piece = "@r" + std::to_string(index);
    else if (word == "direct")
      piece = direct(byte_at(at++));
    else if (word == "#data")
      piece = "#" + hex(byte_at(at++), 2);
    else if (word == "#data16") {
      piece = "#" + hex(static_cast<unsigned>(byte_at(at) << 8 | byte_at(at + 1)), 4);
      at += 2;
    } else if (word == "bit")
      piece = bit(byte_at(at++));
    else if (word == "/bit")
      piece = "/" + bit(byte_at(at++));
    else if (word == "rel")
      piece = target(static_cast<std::uint16_t>(next + static_cast<std::int8_t>(byte_at(at++))), program);
    else if (word == "addr11")
      piece = target(static_cast<std::uint16_t>((next & 0xF800) | (opcode & 0xE0) << 3 | byte_at(at++)), program);
    else if (word == "addr16") {
      piece = target(static_cast<std::uint16_t>(byte_at(at) << 8 | byte_at(at + 1)), program);
      at += 2;
    } else {
      piece = word;
      for (char& c : piece) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    pieces.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Bytes 85 30 40 give the pieces 30h and 40h, shown as mov 40h,30h.
  if (swapped) std::swap(pieces[0], pieces[1]);
  text = form->mnemonic;
  for (std::size_t i = 0; i < pieces.size(); ++i) text += (i ? "," : " ") + pieces[i];
  result.text = text;
  return result;
}

}  // namespace dap
