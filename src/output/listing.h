// The third reading of the source: the listing file, the console display, the
// error-file entries, the map file, then the object file.
#pragma once

// Returns 0. Does nothing unless display_level, list_level or object_enabled
// is set. A list_level set by #list while no listing file is open (no -l or
// -lx) is treated as 0: the walk then behaves as without a listing. Leaves
// `current_record` at the spare record; ends the run through fatal_error
// (FATAL_CANNOT_READ) when the source ends before a record's line.
int listing_pass();
