#include "output/error_reports.h"

#include <cstring>
#include <iterator>

#include "driver/console.h"
#include "driver/options.h"
#include "lexicon/text_helpers.h"
#include "passes/line_record.h"
#include "source/source_stack.h"

namespace {

// One row per ErrorFlags bit, lowest first: the order of every report.
struct ErrorText {
  std::uint16_t bit;
  const char* line;       // console and listing line
  const char* file_text;  // error-file text
};

// clang-format off
constexpr ErrorText error_texts[] = {
    {DUPLICATE_LABEL, "***** Error:\t     Duplicate Label\n", "Duplicate Label\n"},
    {ILLEGAL_LABEL, "***** Error:\t     Illegal Label\n", "Illegal Label\n"},
    {UNEXPECTED_OPERAND, "***** Error:\t     Unexpected Operand(s)\n", "Unexpected Operand(s)\n"},
    {OPERAND_EXPECTED, "***** Error:\t     Operand Expected\n", "Operand Expected\n"},
    {ILLEGAL_OPERAND, "***** Error:\t     Illegal Operand\n", "Illegal Operand\n"},
    {TOO_MANY_OPERANDS, "***** Error:\t     Too Many Operands\n", "Too Many Operands\n"},
    {BRANCH_OUT_OF_BOUNDS, "***** Error:\t     Attempt to Branch Out of Bounds\n",
     "Attempt to Branch Out of Bounds\n"},
    {ILLEGAL_OP_CODE, "***** Error:\t     Illegal Op Code\n", "Illegal Op Code\n"},
    {UNRESOLVED_OPERAND, "***** Error:\t     Unresolved Operand(s)\n", "Unresolved Operand(s)\n"},
    {UNDECODABLE_LINE, "***** Error:\t     Undecodable Line\n", "Undecodable Line\n"},
};
// clang-format on
static_assert(std::size(error_texts) == 10);

constexpr bool rows_ascend_bit_by_bit() {
  for (std::size_t i = 0; i < std::size(error_texts); ++i)
    if (error_texts[i].bit != 1u << i) return false;
  return true;
}
static_assert(rows_ascend_bit_by_bit(), "one row per bit, lowest bit first");

// Bits above the last row have no text and are never reported.
constexpr std::uint16_t REPORTED_BITS = (1u << std::size(error_texts)) - 1;

char last_map_name[FILE_NAME_SIZE];  // the name of the last "#%s" line

// "%04X  %06u\n" by hand: the map gets one such line per instruction.
const char* format_address_line(std::uint16_t address, std::uint32_t file_line) {
  static constexpr int LINE_DIGITS = 6;
  // Room for the fill and the digits counted apart, as the compiler counts
  // them: it cannot see that fill comes only where digits are missing.
  static char text[4 + 2 + LINE_DIGITS + DECIMAL_DIGITS_MAX + 2];
  char* out = put_hex_word(text, address);
  *out++ = ' ';
  *out++ = ' ';
  out = put_decimal(out, file_line, LINE_DIGITS, '0');
  *out++ = '\n';
  *out = '\0';
  return text;
}

}  // namespace

void print_error_flags(std::uint16_t errors) {
  for (const ErrorText& row : error_texts)
    if (errors & row.bit) console_write(row.line);
}

void fprint_error_flags(std::FILE* file, std::uint16_t errors) {
  if (!file) return;
  for (const ErrorText& row : error_texts)
    if (errors & row.bit) std::fputs(row.line, file);
}

void write_error_entry(const LineRecord* record) {
  // An entry with no text would leave its head without a line end.
  if (!error_file || (record->errors & REPORTED_BITS) == 0) return;
  const char* name = source_stack ? source_stack->current_name() : nullptr;
  int file_line = source_stack ? static_cast<int>(source_stack->current_line()) : 0;
  std::fprintf(error_file, "%s \t%6d \t%6u ", name ? name : "", file_line, static_cast<unsigned>(record->line));
  for (const ErrorText& row : error_texts)
    if (record->errors & row.bit) std::fputs(row.file_text, error_file);
}

void write_map_line(const LineRecord* record) {
  if (!map_file) return;
  const char* name = source_stack ? source_stack->current_name() : nullptr;
  if (!name) name = "";
  if (std::strcmp(name, last_map_name) != 0) {
    std::strncpy(last_map_name, name, FILE_NAME_SIZE - 1);
    last_map_name[FILE_NAME_SIZE - 1] = '\0';
    std::fprintf(map_file, "#%s\n", name);
  }
  std::uint32_t file_line = source_stack ? source_stack->current_line() : 0;
  std::fputs(format_address_line(record->address, file_line), map_file);
}

void reset_map_file_name() { last_map_name[0] = '\0'; }
