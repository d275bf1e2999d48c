// The value of an expression of the other dialects, worked out when
// converting: numbers, character constants, names whose value is known, the
// operators + - * / MOD SHL SHR NOT AND OR XOR, the comparisons (EQ NE LT LE
// GT GE and = <> < <= > >=), HIGH, LOW and parentheses, in 16 bits.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "port/source_scanner.h"

// The value of a lower-case name, or false when it is not known.
using NameValue = std::function<bool(const std::string& lower, std::uint16_t& value)>;

// True and `value` set when every term is known and the tokens are one
// expression; false otherwise (`why` tells the first term not known, if one).
[[nodiscard]] bool evaluate(const std::vector<Token>& tokens, const NameValue& name_value, std::uint16_t& value,
                            std::string& why);
