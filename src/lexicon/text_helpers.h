// Blank trimming in place. Blanks are exactly the space, the tab and the
// newline; every other character, a carriage return included, is text.
#pragma once

[[nodiscard]] inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The program's one case folding: A to Z become a to z, nothing else changes.
[[nodiscard]] constexpr char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Removes leading and trailing blanks; returns the first character left (NUL
// when nothing is).
char trim_blanks(char* text);
// Removes leading blanks; returns the first character left.
char trim_leading_blanks(char* text);
// Removes leading blanks; returns the text, for use inside a comparison.
char* strip_leading_blanks(char* text);
