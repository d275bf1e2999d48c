/*
 * Turns the command line into global settings and file names that the rest of the program reads.
 * apply_option cuts one argument down to a word and matches it against the chip words or a table
 * of letters that point at the globals, while derive_file_names works from the first argument
 * alone. Applying an option only sets values, so reset_options has to run before the first one; of
 * two options for the same global, the later wins.
 */
#include "driver/options.h"

#include <cstring>

#include "driver/console.h"
#include "lexicon/sfr_tables.h"
#include "lexicon/text_helpers.h"

std::int16_t display_level = 0;
std::int16_t list_level = 0;
std::int16_t object_enabled = 0;
std::int16_t error_file_enabled = 0;
std::int16_t map_enabled = 0;
std::int16_t hold_level = 0;
std::int16_t case_sensitive = 0;
std::int16_t quiet_level = 0;
std::int16_t symbols_enabled = 0;
const SfrTable* target_sfr_table = nullptr;

// Static storage starts zeroed, so each name is an empty string until derive_file_names fills it.
char source_name[FILE_NAME_SIZE];
char listing_name[FILE_NAME_SIZE];
char object_name[FILE_NAME_SIZE];
char error_name[FILE_NAME_SIZE];
char report_name[FILE_NAME_SIZE];
char map_name[FILE_NAME_SIZE];

// Null means not open; the run tests for it before it writes the error total or closes a stream.
std::FILE* listing_file = nullptr;
std::FILE* object_file = nullptr;
std::FILE* error_file = nullptr;
std::FILE* map_file = nullptr;

namespace {

// The option words and their effects, by first letter; the second letter
// chooses the level where it matters.
struct LevelOption {
  // Must be lower case, because only the typed letter is lowered before the comparison.
  char letter;
  std::int16_t* global;
  char second;  // a second character that selects `second_value`
  std::int16_t value;
  std::int16_t second_value;
};

// Marks a row without a second level. It equals the terminator found at word[1] of a one-letter
// word, so apply_option has to rule it out before comparing.
constexpr char ANY = '\0';
// clang-format off
const LevelOption level_options[] = {
    {'c', &case_sensitive, ANY, 1, 1},
    {'d', &display_level, 'x', DISPLAY_LINES, DISPLAY_EXTENDED},
    {'e', &error_file_enabled, ANY, 1, 1},
    {'h', &hold_level, '1', HOLD_AFTER_PASSES, HOLD_AFTER_PASS_ONE},
    {'l', &list_level, 'x', LIST_MAIN_FILE, LIST_EXTENDED},
    {'m', &map_enabled, ANY, 1, 1},
    {'o', &object_enabled, ANY, 1, 1},
    {'q', &quiet_level, 'x', QUIET_REPORT, QUIET_SILENT},
    {'s', &symbols_enabled, ANY, 1, 1},
};
// clang-format on

// clang-format off
constexpr const char* usage_lines[] = {
    "Korvax filename[.asm] [-c] [-d|-dx] [-e] [-h|-h1|-h2] [-l|-lx] [-o]\n",
    "                      [-q|-qx] [-s] [-8032|-80535|-80537]\n\n",
    "parameter                description\n",
    "-------------------------------------------------------------------------\n",
    "  c              case sensitive labels\n",
    "  d              display assembly\n",
    "  dx             (extended) display assembly\n",
    "  e              writes errors to filename.err\n",
    "  h or h2        hold (terminate) on after pass 2 errors\n",
    "  h1             hold (terminate) on pass 1 errors\n",
    "  l              write regular lst file\n",
    "  lx             write extended lst file (descends into include files)\n",
    "  o              write obj file (in Intel Hex format)\n",
    "  q              redirects console output to filename.rep\n",
    "  qx             (quiet) suppresses output to console\n",
    "  s              generate symbol list (appended to lst file)\n",
    "  8032, etc...   specifies target microcontroller (SFR addresses) \n",
};
// clang-format on

bool is_option_separator(char c) { return c == '-' || c == '/' || c == ' ' || c == '\t' || c == '\n'; }

// Appends `extension` to `base` in `target`; false when it does not fit.
bool compose(char* target, const char* base, const char* extension) {
  std::size_t base_length = std::strlen(base);
  std::size_t extension_length = std::strlen(extension);
  // The >= keeps a byte for the terminator: with a four-character extension the base may have at
  // most FILE_NAME_SIZE - 5 characters.
  if (base_length + extension_length >= static_cast<std::size_t>(FILE_NAME_SIZE)) return false;
  std::memcpy(target, base, base_length);
  // Copies the extension's terminator as well, which ends the joined name even when the extension
  // is empty.
  std::memcpy(target + base_length, extension, extension_length + 1);
  return true;
}

}  // namespace

void reset_options() {
  display_level = list_level = object_enabled = error_file_enabled = map_enabled = 0;
  hold_level = case_sensitive = quiet_level = symbols_enabled = 0;
  // Null tells run_assembler that no chip was chosen, and it then takes the 8032 table.
  target_sfr_table = nullptr;
}

// Only the first word of an argument counts, since the scan stops at the next separator: "-l-o"
// sets the listing level and leaves the object option alone.
void apply_option(const char* argument) {
  while (*argument && is_option_separator(*argument)) ++argument;
  char word[TEXT_SIZE];  // a longer word is cut; the unrecognized-parameter line shows the cut
  std::size_t length = 0;
  while (argument[length] && !is_option_separator(argument[length]) && length < sizeof word - 1) {
    word[length] = argument[length];
    ++length;
  }
  word[length] = '\0';
  if (length == 0) return;  // an argument of separators only names no option

  // Chip words are compared whole and never reach the letter table.
  if (word[0] == '8') {
    for (const ChipOption& chip : chip_options) {
      if (std::strcmp(word, chip.word) == 0) {
        target_sfr_table = &chip.table();
        return;
      }
    }
    console_print("unrecognized microcontroller <%s>\n", word);
    end_program(1);
  }
  for (const LevelOption& option : level_options) {
    // The first letter alone picks the row and later characters matter only for the level: "-h1"
    // gives HOLD_AFTER_PASS_ONE, while "-h", "-h2" and "-hold" all give HOLD_AFTER_PASSES.
    if (lower_ascii(word[0]) != option.letter) continue;
    bool second = option.second != ANY && lower_ascii(word[1]) == option.second;
    *option.global = second ? option.second_value : option.value;
    return;
  }
  console_print("unrecognized command line parameter %s\n", word);
}

// For "lib.v2/prog" the source becomes "lib.v2/prog.asm" and the listing "lib.v2/prog.lst"; the
// dot in the folder plays no part. Names are written as they are composed, so a false result can
// leave some already filled.
bool derive_file_names(const char* first_argument) {
  // The extension is decided on the name after the last "/", so that a
  // folder with a dot in its name changes nothing.
  const char* file_part = std::strrchr(first_argument, '/');
  file_part = file_part ? file_part + 1 : first_argument;
  std::size_t folder_length = static_cast<std::size_t>(file_part - first_argument);

  bool has_dot = std::strchr(file_part, '.') != nullptr;
  if (!compose(source_name, first_argument, has_dot ? "" : ".asm")) return false;

  // The base name is cut at the first "." that follows a character other
  // than ".", so leading dots (as in ..\x.asm) stay.
  char base[FILE_NAME_SIZE];
  std::size_t length = std::strlen(first_argument);
  if (length >= sizeof base) return false;
  std::memcpy(base, first_argument, length + 1);
  // Starting at the file part's second character keeps base[i - 1] inside that part. "prog.v2.asm"
  // is cut at its first dot to "prog", and ".x.asm" becomes ".x".
  for (std::size_t i = folder_length + 1; i < length; ++i) {
    if (base[i] == '.' && base[i - 1] != '.') {
      base[i] = '\0';
      break;
    }
  }
  // These extensions are equally long, so either all five names fit or the first one already
  // fails.
  return compose(listing_name, base, ".lst") && compose(object_name, base, ".obj") &&
         compose(error_name, base, ".err") && compose(report_name, base, ".rep") && compose(map_name, base, ".map");
}

void print_usage() {
  console_clear_screen();
  console_print("%s cross-assembler for the 8051 family, version %s\n\n", PROGRAM_NAME, PROGRAM_VERSION);
  for (const char* line : usage_lines) console_write(line);
}
