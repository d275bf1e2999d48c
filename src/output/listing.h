// The third reading of the source: the listing file, the console display, the
// error-file entries, the map file, then the object file.
#pragma once

// Returns 0. Does nothing unless display_level, list_level or object_enabled
// is set.
int listing_pass();
