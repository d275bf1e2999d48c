// The Intel HEX object file, built from the record list alone.
#pragma once

constexpr int HEX_RECORD_BYTES = 16;

// Writes data records of at most 16 bytes and the end record to the object
// file (when object_enabled and it is open) and to the console (display_level
// 1 or 2), then closes the object file. Returns 0. When no record holds more
// than org or equ, nothing is written and the file is left to the driver.
int write_hex_file();
