// The final state as korvax-run --dump prints it: one fact a line, upper-case
// hexadecimal, the same text for the same state, so that a test script can
// compare it with a file.
#pragma once
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/run_options.h"

namespace sim {

// PC, A, B, PSW and its flags, SP, DPTR, the active bank's R0-R7, cycles,
// instructions and time, internal RAM in rows of 16, the chip's core SFRs by
// name, then each XRAM range in rows of 16.
[[nodiscard]] std::string dump_state(const Machine& machine, const std::vector<XramRange>& xram);

}  // namespace sim
