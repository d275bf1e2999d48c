// The run's options, file names and output files, set from the command line
// (and by the controls in the source), and the one source stack.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>

#include "lexicon/sfr_tables.h"

class SourceStack;

extern std::int16_t display_level;       // 0 none, 1 -d, 2 -dx
extern std::int16_t list_level;          // 0 none, 1 -l, 2 -lx
extern std::int16_t object_enabled;      // -o
extern std::int16_t error_file_enabled;  // -e
extern std::int16_t map_enabled;         // -m
extern std::int16_t hold_level;          // 0 never, 2 -h/-h2, 1 -h1
extern std::int16_t case_sensitive;      // -c, #case, #nocase
extern std::int16_t quiet_level;         // 0 screen, 1 -q report file, 2 -qx nothing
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

extern SourceStack* source_stack;  // room for 16 files; made by the run

// The chip option words (given after "-" or "/") and their name sets.
struct ChipOption {
  const char* word;
  const SfrTable& (*table)();
};

inline constexpr ChipOption chip_options[] = {
    {"8031", sfr_table_8032},
    {"8032", sfr_table_8032},
    {"80535", sfr_table_80535},
    {"80537", sfr_table_80537},
};

constexpr const char* PROGRAM_NAME = "Korvax";
constexpr const char* PROGRAM_VERSION = "1.32";

// Sets every option to 0 and target_sfr_table to none.
void reset_options();

// Applies one option argument. Prints the unrecognized-parameter message and
// returns true for an unknown word; an unknown microcontroller word prints
// its message and ends the program with status 1.
void apply_option(const char* argument);

// Fills source_name and the five output names from the first argument.
// Returns false when a name does not fit its FILE_NAME_SIZE buffer.
[[nodiscard]] bool derive_file_names(const char* first_argument);

// Prints the usage text after clearing the screen.
void print_usage();
