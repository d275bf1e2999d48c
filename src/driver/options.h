// The run's options, file names and output files, set from the command line
// (and by the controls in the source).
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>

#include "lexicon/sfr_tables.h"

// The values of the level options; 0 is always the option not given.
constexpr std::int16_t LEVEL_OFF = 0;
constexpr std::int16_t DISPLAY_LINES = 1;        // -d: the assembly on the console
constexpr std::int16_t DISPLAY_EXTENDED = 2;     // -dx: also each line as the passes read it
constexpr std::int16_t LIST_MAIN_FILE = 1;       // -l, #list: the main file's lines
constexpr std::int16_t LIST_EXTENDED = 2;        // -lx: every line of every file
constexpr std::int16_t HOLD_AFTER_PASS_ONE = 1;  // -h1: stop when pass 1 found errors
constexpr std::int16_t HOLD_AFTER_PASSES = 2;    // -h, -h2: stop before the listing step
constexpr std::int16_t QUIET_REPORT = 1;         // -q: the console goes to the report file
constexpr std::int16_t QUIET_SILENT = 2;         // -qx: the console goes nowhere

extern std::int16_t display_level;       // LEVEL_OFF, DISPLAY_LINES, DISPLAY_EXTENDED
extern std::int16_t list_level;          // LEVEL_OFF, LIST_MAIN_FILE, LIST_EXTENDED
extern std::int16_t object_enabled;      // -o
extern std::int16_t error_file_enabled;  // -e
extern std::int16_t map_enabled;         // -m
extern std::int16_t hold_level;          // LEVEL_OFF, HOLD_AFTER_PASS_ONE, HOLD_AFTER_PASSES
extern std::int16_t case_sensitive;      // -c, #case, #nocase
extern std::int16_t quiet_level;         // LEVEL_OFF (the screen), QUIET_REPORT, QUIET_SILENT
extern std::int16_t symbols_enabled;     // -s
extern const SfrTable* target_sfr_table;

// Every name the system accepts fits, with its terminator.
constexpr int FILE_NAME_SIZE = PATH_MAX;
extern char source_name[FILE_NAME_SIZE];
extern char listing_name[FILE_NAME_SIZE];
extern char object_name[FILE_NAME_SIZE];
extern char error_name[FILE_NAME_SIZE];
extern char report_name[FILE_NAME_SIZE];
extern char map_name[FILE_NAME_SIZE];

extern std::FILE* listing_file;
extern std::FILE* object_file;
extern std::FILE* error_file;
extern std::FILE* map_file;

// The chip option words (given after "-" or "/") and their name sets.
struct ChipOption {
  const char* word;
  const SfrTable& (*table)();
};

// clang-format off
inline constexpr ChipOption chip_options[] = {
    {"8031", sfr_table_8032},
    {"8032", sfr_table_8032},
    {"80535", sfr_table_80535},
    {"80537", sfr_table_80537},
};
// clang-format on

constexpr const char* PROGRAM_NAME = "Korvax";
constexpr const char* PROGRAM_VERSION = "1.32";

// Sets every option to 0 and target_sfr_table to none.
void reset_options();

// Applies one option argument; an argument of separators only does nothing.
// An unknown word prints the unrecognized-parameter message and changes
// nothing; an unknown microcontroller word prints its message and ends the
// program with status 1.
void apply_option(const char* argument);

// Fills source_name and the five output names from the first argument.
// Returns false when a name does not fit its FILE_NAME_SIZE buffer.
[[nodiscard]] bool derive_file_names(const char* first_argument);

// Prints the usage text after clearing the screen.
void print_usage();
