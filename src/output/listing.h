// The third reading of the source: the listing file, the console display, the
// error-file entries, the map file, then the object file.
#pragma once
#include <cstdint>

// Returns 0. Does nothing unless display_level, list_level or object_enabled
// is set. A list_level set by #list while no listing file is open (no -l or
// -lx) is treated as 0: the walk then behaves as without a listing. Leaves
// `current_record` at the spare record; ends the run through fatal_error
// (FATAL_CANNOT_READ) when the source ends before a record's line.
int listing_pass();

// For a client that runs the walk for its other outputs alone (the error
// file's entries, the records below): with false, the listing file (still
// opened by -l, which makes the walk run) gets no text and its lines are not
// built. The console is unchanged. Not reset between runs; true at the start.
void set_listing_text_wanted(bool wanted);

// Called by the walk for each statement record, after its errors are
// reported, with the file and the line of that file it came from (none and 0
// when no file is open): what the map file says of an instruction, for every
// record. Not reset between runs; none at the start.
struct LineRecord;
using RecordObserver = void (*)(const LineRecord& record, const char* file, std::uint32_t line);
void set_record_observer(RecordObserver observer);
