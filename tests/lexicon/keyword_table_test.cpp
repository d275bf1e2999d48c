/*
 * Checks three keyword tables from two sides: the position that lookup gives for a text, and the
 * stored index that maps a first letter to a run of positions. The expected positions are written
 * out as numbers, so inserting or reordering words means updating them here.
 */
#include "lexicon/keyword_table.h"

#include <gtest/gtest.h>

#include "lexicon/keyword_lists.h"

namespace {

struct LookupCase {
  const KeywordTable* table;
  const char* text;
  // Position in the table's words, or -1 when the text is not one of them.
  int expected;
};

// The near misses include a prefix, a trailing blank, an empty text and first characters outside a
// to z. "m\xCFv" holds 'O' with its top bit set, so a lookup that dropped that bit would wrongly
// find "mov".
TEST(KeywordTable, LookupIgnoresCaseAndMatchesWholeWords) {
  // clang-format off
  const LookupCase cases[] = {
      {&mnemonic_table, "MOV", 23},   {&mnemonic_table, "Mov", 23},   {&mnemonic_table, "mov", 23},
      {&mnemonic_table, "XRL", 43},   {&mnemonic_table, "acall", 0},  {&mnemonic_table, "djnz", 11},
      {&mnemonic_table, "b", -1},     {&mnemonic_table, "mo", -1},    {&mnemonic_table, "movxx", -1},
      {&mnemonic_table, "mov ", -1},  {&mnemonic_table, "", -1},      {&mnemonic_table, "1abc", -1},
      {&mnemonic_table, "_start", -1}, {&mnemonic_table, "\x80mov", -1}, {&mnemonic_table, "[mov", -1},
      {&control_table, "INCLUDE", 1}, {&control_table, "symbols", -1}, {&control_table, "includeincludeinc", -1},
      {&directive_table, "equ", 2},   {&directive_table, "EQU", 2},   {&directive_table, "eq", -1},
      {&mnemonic_table, "m\xCFv", -1}, {&mnemonic_table, "movxxxxx", -1}, {&control_table, "NoCase", 3},
  };
  // clang-format on
  for (const LookupCase& c : cases) EXPECT_EQ(c.table->lookup(c.text), c.expected) << c.text;
}

// Also fails on a word listed twice in a table, since lookup can return only one of its positions.
TEST(KeywordTable, EveryWordIsFoundAtItsPosition) {
  for (const KeywordTable* table : {&mnemonic_table, &directive_table, &control_table})
    for (int i = 0; i < table->word_count; ++i) EXPECT_EQ(table->lookup(table->words[i]), i) << table->words[i];
}

TEST(KeywordTable, LetterIndexesMatchThePublishedRanges) {
  struct Range {
    char letter;
    // The end is exclusive: {'m', 23, 27} covers positions 23 to 26.
    int first, end;
  };
  const Range mnemonic_ranges[] = {{'a', 0, 5},   {'c', 5, 8},   {'d', 8, 12},  {'i', 12, 13}, {'j', 13, 21},
                                   {'l', 21, 23}, {'m', 23, 27}, {'n', 27, 28}, {'o', 28, 29}, {'p', 29, 31},
                                   {'r', 31, 37}, {'s', 37, 41}, {'x', 41, 44}};
  const Range directive_ranges[] = {{'d', 0, 2}, {'e', 2, 3}, {'o', 3, 4}};
  const Range control_ranges[] = {{'c', 0, 1}, {'i', 1, 2}, {'l', 2, 3}, {'n', 3, 4}, {'o', 4, 5}, {'s', 5, 6}};
  auto check = [](const KeywordTable& table, const Range* ranges, std::size_t count) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      // A letter that starts no word, such as 'b' among the mnemonics, must hold -1 and 0.
      int first = -1, end = 0;
      for (std::size_t i = 0; i < count; ++i)
        if (ranges[i].letter == letter) first = ranges[i].first, end = ranges[i].end;
      EXPECT_EQ(table.letter_index[letter - 'a'].first, first) << letter;
      EXPECT_EQ(table.letter_index[letter - 'a'].end, end) << letter;
    }
  };
  check(mnemonic_table, mnemonic_ranges, std::size(mnemonic_ranges));
  check(directive_table, directive_ranges, std::size(directive_ranges));
  check(control_table, control_ranges, std::size(control_ranges));
  // Equals the end of the 'x' range, so no mnemonic lies beyond the last indexed run.
  EXPECT_EQ(mnemonic_table.word_count, 44);
}

}  // namespace
