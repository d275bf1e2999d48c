// The three forms of a statement's error report: console lines, listing lines
// and error-file entries, plus the map file's lines.
#pragma once
#include <cstdint>
#include <cstdio>

struct LineRecord;

// "***** Error:\t     <text>\n" for every set bit, lowest first.
void print_error_flags(std::uint16_t errors);
void fprint_error_flags(std::FILE* file, std::uint16_t errors);

// One error-file entry: "%s \t%6d \t%6u " with the innermost source file's
// name and line (from `source_stack`) and the record's line, then one text
// line per bit. Writes to `error_file`; nothing when it is not open or the
// record has no bit with a text.
void write_error_entry(const LineRecord* record);

// The map line of an instruction record: a "#%s\n" file line when the
// innermost file changed since the last one (names remembered up to 127
// characters), then "%04X  %06u\n". Nothing when `map_file` is not open.
void write_map_line(const LineRecord* record);
// Forgets the last file line written; the listing pass calls it at its start.
void reset_map_file_name();
