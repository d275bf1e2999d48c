// Readers of the assembler's own outputs: the error file and the console
// lines of a fatal end (the server's), the map file (korvax-run's and the
// debugger's), and the Intel HEX object file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lsp {

// One message of the error file: an entry's head gives the file name as the
// run opened it and the line within that file; each further text of the
// entry stands on a line of its own and belongs to the same statement.
struct ErrorEntry {
  std::string name;
  std::uint32_t line = 0;
  std::string text;  // without its line end
};
std::vector<ErrorEntry> parse_error_file(const std::string& text);

// One address line of the map file, with the file line above it.
struct MapEntry {
  std::string name;
  std::uint32_t line = 0;
  std::uint16_t address = 0;
};
std::vector<MapEntry> parse_map_file(const std::string& text);

// The 64K code image of an Intel HEX text: the byte at each address, -1 where
// no record wrote one. Later records win; malformed lines are skipped.
std::vector<int> parse_hex(const std::string& text);

// The bytes of the instruction at `address`: as many as the instruction set
// gives its opcode (one for the undefined opcode), none when the image holds
// no byte there.
std::vector<std::uint8_t> instruction_bytes(const std::vector<int>& image, std::uint16_t address);
// How many of those bytes there are, without making the list.
std::size_t instruction_length(const std::vector<int>& image, std::uint16_t address);

// The message of a fatal end from the console's last lines: the re-open
// report's "attempt to re-open NAME", or the fatal message line ("Error: hash
// table full"), or the line before the end ("unrecognized microcontroller
// <8051>").
std::string fatal_message(const std::string& console);

}  // namespace lsp
