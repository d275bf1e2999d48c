// The operand syntax of the instruction set, shared by every handler, and the
// reach test of an 8-bit relative branch.
#pragma once
#include <cstdint>

// True when `target` lies within -128..+127 of `next`, the address of the
// instruction after the branch; no wrap-around at 0000h/FFFFh.
[[nodiscard]] bool short_branch_in_range(std::uint16_t next, std::uint16_t target);
