/*
 * Builds three keyword tables at compile time from plain word lists. Each list is checked for its
 * count and for the form the lookup relies on, then yields a letter index and a hash. The tables
 * at the end only point into these arrays, so a word's position in its list is what a lookup
 * returns.
 */
#include "lexicon/keyword_lists.h"

#include <iterator>

namespace {

// Position i is also the slot of the word's handler in mnemonic_handlers.
// clang-format off
constexpr const char* mnemonic_words[] = {
    "acall", "add",  "addc", "ajmp", "anl",  "cjne", "clr",  "cpl",   //  0-7
    "da",    "dec",  "div",  "djnz", "inc",  "jb",   "jbc",  "jc",    //  8-15
    "jmp",   "jnb",  "jnc",  "jnz",  "jz",   "lcall", "ljmp", "mov",  // 16-23
    "movc",  "movx", "mul",  "nop",  "orl",  "pop",  "push", "ret",   // 24-31
    "reti",  "rl",   "rlc",  "rr",   "rrc",  "setb", "sjmp", "subb",  // 32-39
    "swap",  "xch",  "xchd", "xrl",                                   // 40-43
};
// clang-format on
static_assert(std::size(mnemonic_words) == MNEMONIC_COUNT);
// A word added out of byte order stops the compilation; in its sorted place it shifts later
// positions, and their handlers must shift too.
static_assert(fits_the_lookup(mnemonic_words));
constexpr LetterIndex mnemonic_letters = build_letter_index(mnemonic_words);
// 44 words ask for at least 88 slots, so doubling from 8 stops at 128.
constexpr KeywordHash mnemonic_hash(mnemonic_words);

// DirectiveWord numbers these positions, so both must change together.
constexpr const char* directive_words[] = {"db", "dw", "equ", "org"};
static_assert(std::size(directive_words) == DIRECTIVE_COUNT);
static_assert(fits_the_lookup(directive_words));
// Letter d gets first 0 and end 2; a letter without words keeps -1 and 0.
constexpr LetterIndex directive_letters = build_letter_index(directive_words);
constexpr KeywordHash directive_hash(directive_words);

constexpr const char* control_words[] = {"case", "include", "list", "nocase", "object", "symbol"};
static_assert(std::size(control_words) == CONTROL_COUNT);
static_assert(fits_the_lookup(control_words));
constexpr LetterIndex control_letters = build_letter_index(control_words);
constexpr KeywordHash control_hash(control_words);

}  // namespace

const KeywordTable mnemonic_table(MNEMONIC_COUNT, mnemonic_letters.data(), mnemonic_words, mnemonic_hash.slots());
const KeywordTable directive_table(DIRECTIVE_COUNT, directive_letters.data(), directive_words, directive_hash.slots());
const KeywordTable control_table(CONTROL_COUNT, control_letters.data(), control_words, control_hash.slots());
