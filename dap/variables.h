// What the debugger shows of the machine at a stop: the call stack read from
// the return addresses on the stack, the scopes (registers, the chip's SFRs
// with their bits, ports, timers, serial port, memories) and their
// variables, the changes a user makes to them, and the memory spaces that
// readMemory and writeMemory reach.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dap/session.h"
#include "lsp/protocol.h"

namespace dap {

using lsp::Json;

// One frame of the stack: the PC, or the call instruction (or interrupted
// instruction) below it.
struct Frame {
  std::uint16_t address;
  std::string name;
  bool interrupt_entry = false;  // the routine above this frame is an interrupt routine
};
[[nodiscard]] std::vector<Frame> call_stack(const Session& session);

[[nodiscard]] Json scopes(const Session& session);
// The variables of a scope or of an expandable variable; null for an
// unknown reference.
[[nodiscard]] Json variables(const Session& session, int reference);
// Sets `name` of `reference` from the expression `value`; the variable's new
// JSON, or an error message in `error`.
[[nodiscard]] std::optional<Json> set_variable(Session& session, int reference, const std::string& name,
                                               const std::string& value, std::string* error);

// ---- Memory spaces: "code", "data" (internal RAM, indirect), "sfr", "xdata" ----
struct MemorySpace {
  const char* reference;
  std::uint32_t size;
};
[[nodiscard]] std::optional<MemorySpace> memory_space(const std::string& reference);
[[nodiscard]] std::uint8_t read_cell(const sim::Machine& machine, const std::string& reference, std::uint32_t address);
void write_cell(sim::Machine& machine, const std::string& reference, std::uint32_t address, std::uint8_t value);

}  // namespace dap
