// The eleven operand-form encoders: each serves a group of mnemonics whose
// opcodes follow one pattern, given the group's base opcode. They read the
// operand globals and fill `current_record`, `location_counter` and
// `error_count`.
#pragma once
#include <cstdint>
