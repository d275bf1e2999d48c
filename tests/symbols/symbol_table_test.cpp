/*
 * Checks the label and equate tables: name hashing, bucket chains, duplicate refusal, case folding
 * and the printed lists. Tests fill the shared tables labels and equates through insert calls,
 * then read them back by lookup, by walking the buckets or by printing. The expected counts hold
 * only if both tables start each test empty.
 */
#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/console.h"
#include "support/program_state.h"
#include "support/test_support.h"

namespace {

class SymbolTableTest : public ProgramStateTest {
 protected:
  // What print_list writes, once through the console and once into a file.
  static std::pair<std::string, std::string> printed(const SymbolTable& table, bool texts) {
    std::string dir = make_temp_dir("korvax-symbols");
    ConsoleCapture capture;
    std::FILE* listing = std::fopen((dir + "/listing").c_str(), "w");
    table.print_list(texts, true, listing);
    // Closing flushes the buffered output, so the listing must be closed before read_file reads it
    // back.
    std::fclose(listing);
    return {capture.text(), read_file(dir + "/listing")};
  }

  // Copies the name into a writable buffer, because insert_label folds case in place and a string
  // literal must not be modified. The name may have at most 255 characters plus its terminator.
  static int insert(SymbolTable& table, const char* name, std::uint16_t value, int case_sensitive = 0) {
    char buffer[256];
    std::strcpy(buffer, name);
    return table.insert_label(buffer, value, case_sensitive);
  }
  // Searches the shared labels table, so a name inserted into another table is not found here.
  static int find(const char* name, std::uint16_t* value, int case_sensitive = 0) {
    char buffer[256];
    std::strcpy(buffer, name);
    return labels.lookup_label(buffer, value, case_sensitive);
  }
};

// The hash multiplies the character codes in 16 bits, then takes the remainder by 383. For "ab",
// 97 * 98 = 9506 and 9506 % 383 = 314. For "loop" the product wraps to 5952, which leaves 207.
TEST_F(SymbolTableTest, HashFollowsTheSignedProductModulo383) {
  EXPECT_EQ(SymbolTable::hash_name("a"), 97);
  EXPECT_EQ(SymbolTable::hash_name("ab"), 314);
  EXPECT_EQ(SymbolTable::hash_name("loop"), 207);
  EXPECT_EQ(SymbolTable::hash_name("pppp"), 0);
  // 0xFF counts as -1: h = 1 * 0xFFFF = 65535, 65535 % 383 = 44.
  EXPECT_EQ(SymbolTable::hash_name("\xff"), 65535 % 383);
}

TEST_F(SymbolTableTest, DuplicatesAreRefusedAnywhereInABucketChain) {
  // Both 'p' (112 = 16 * 7) and '0' (48 = 16 * 3) contribute a factor of 16, so four of them give
  // a multiple of 65536. The product wraps to 0 and all four names share one chain.
  const char* bucket_zero[] = {"pppp", "p0p0", "pp00", "0ppp"};
  for (const char* name : bucket_zero) ASSERT_EQ(SymbolTable::hash_name(name), 0) << name;
  std::uint16_t value = 0x100;
  for (const char* name : bucket_zero) EXPECT_EQ(insert(labels, name, value++), SYMBOL_DONE);
  for (const char* name : bucket_zero) EXPECT_EQ(insert(labels, name, 0xFFFF), SYMBOL_PRESENT) << name;
  EXPECT_EQ(labels.entry_count, 4);
  std::uint16_t found = 0;
  EXPECT_EQ(find("0ppp", &found), SYMBOL_DONE);
  EXPECT_EQ(found, 0x103);  // the first definition stays
}

// Thousands of names outgrow the lookup index several times over; every name
// must still be found, refused a second time, and its bucket chain kept in
// insertion order.
TEST_F(SymbolTableTest, ManyNamesSurviveTheGrowthOfTheLookupIndex) {
  constexpr int COUNT = 3000;
  // Even names are folded to lower case, odd ones kept as written.
  auto mode = [](int i) { return i % 2; };
  auto written = [](int i) { return "Name_" + std::to_string(i); };
  std::vector<std::vector<std::string>> chains(SymbolTable::BUCKET_COUNT);
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_EQ(insert(labels, written(i).c_str(), static_cast<std::uint16_t>(i * 7), mode(i)), SYMBOL_DONE) << i;
    std::string stored = mode(i) ? written(i) : "name_" + std::to_string(i);
    // The chain is chosen by the hash of the stored spelling, so even names must be folded before
    // they are hashed here.
    chains[SymbolTable::hash_name(stored.c_str())].push_back(stored);
  }
  EXPECT_EQ(labels.entry_count, COUNT);

  for (int i = 0; i < COUNT; ++i) {
    std::uint16_t value = 0;
    std::string upper = "NAME_" + std::to_string(i);
    if (mode(i)) {
      EXPECT_EQ(find(written(i).c_str(), &value, 1), SYMBOL_DONE) << i;
      // A failed lookup leaves value alone, so the check below still sees what the exact-case
      // lookup wrote.
      EXPECT_EQ(find(written(i).c_str(), &value, 0), SYMBOL_ABSENT) << i;  // looked up as name_i
    } else {
      EXPECT_EQ(find(upper.c_str(), &value, 0), SYMBOL_DONE) << i;
    }
    EXPECT_EQ(value, static_cast<std::uint16_t>(i * 7)) << i;
    EXPECT_EQ(insert(labels, mode(i) ? written(i).c_str() : upper.c_str(), 1, mode(i)), SYMBOL_PRESENT) << i;
  }
  EXPECT_EQ(labels.entry_count, COUNT);

  for (int bucket = 0; bucket < SymbolTable::BUCKET_COUNT; ++bucket) {
    std::vector<std::string> walked;
    for (const SymbolEntry* entry = labels.buckets[bucket]; entry; entry = entry->next) {
      // A chain that loops back on itself would never end, so the walk stops once it exceeds the
      // number of names inserted.
      ASSERT_LE(walked.size(), static_cast<std::size_t>(COUNT)) << "endless chain in bucket " << bucket;
      walked.push_back(entry->name());
    }
    EXPECT_EQ(walked, chains[bucket]) << "bucket " << bucket;
  }
}

TEST_F(SymbolTableTest, EmptyNamesAndAbsentNames) {
  std::uint16_t value = 7;
  EXPECT_EQ(insert(labels, "", 1), SYMBOL_ABSENT);
  EXPECT_EQ(labels.entry_count, 0);
  EXPECT_EQ(find("", &value), SYMBOL_ABSENT);
  EXPECT_EQ(find("missing", &value), SYMBOL_ABSENT);
  // The 7 set at the start shows that neither failed lookup wrote to value.
  EXPECT_EQ(value, 7);
}

TEST_F(SymbolTableTest, CaseFoldingDependsOnTheCallersMode) {
  EXPECT_EQ(insert(labels, "Loop", 1), SYMBOL_DONE);
  EXPECT_EQ(insert(labels, "LOOP", 2), SYMBOL_PRESENT);
  EXPECT_EQ(insert(labels, "Count", 3, 1), SYMBOL_DONE);
  EXPECT_EQ(insert(labels, "COUNT", 4, 1), SYMBOL_DONE);
  std::uint16_t value = 0;
  // Case-sensitive lookup succeeds because "Loop" was stored folded, as "loop".
  EXPECT_EQ(find("loop", &value, 1), SYMBOL_DONE);
  EXPECT_EQ(find("Count", &value, 0), SYMBOL_ABSENT);  // looked up as "count"
  EXPECT_EQ(find("Count", &value, 1), SYMBOL_DONE);
  EXPECT_EQ(value, 3);
  char folded[] = "MiXeD";
  (void)labels.insert_label(folded, 0, 0);
  EXPECT_STREQ(folded, "mixed");  // the caller's text is folded in place
}

TEST_F(SymbolTableTest, EquateTextsAreTrimmedAndCopied) {
  char name[] = "expr";
  char text[] = "  5 + 3 \t";
  EXPECT_EQ(equates.insert_equate(name, text, 0), SYMBOL_DONE);
  char empty_name[] = "none";
  char empty_text[] = "";
  EXPECT_EQ(equates.insert_equate(empty_name, empty_text, 0), SYMBOL_DONE);
  char buffer[256] = "untouched";
  char lookup_name[] = "EXPR";
  EXPECT_EQ(equates.lookup_equate(lookup_name, buffer, 0), SYMBOL_DONE);
  EXPECT_STREQ(buffer, "5 + 3");
  char none[] = "none";
  // The buffer still holds "5 + 3", so reading back an empty string proves that an empty text is
  // copied too.
  EXPECT_EQ(equates.lookup_equate(none, buffer, 0), SYMBOL_DONE);
  EXPECT_STREQ(buffer, "");
}

TEST_F(SymbolTableTest, LabelListsPrintThreeToALineSortedByByteValue) {
  EXPECT_EQ(printed(labels, false).first, "");  // an empty table prints nothing at all
  insert(labels, "start", 0x1234, 1);
  insert(labels, "_x", 0x10, 1);
  insert(labels, "Zed", 0xABCD, 1);
  // Names are right-aligned in 16 columns and values are four hex digits. Byte order puts 'Z'
  // (0x5A) before '_' (0x5F) before 's' (0x73). The third label ends its line and the list adds a
  // closing newline, hence the blank line.
  const std::string three = "             Zed: ABCD              _x: 0010           start: 1234\n\n";
  EXPECT_EQ(printed(labels, false), std::make_pair(three, three));
  // A name wider than 16 columns is neither cut nor separated, so it runs straight into the
  // preceding 0010. It also pushes "start" onto a second line.
  insert(labels, "a_label_of_20_chars_", 1, 1);
  EXPECT_EQ(printed(labels, false).first,
            "             Zed: ABCD              _x: 0010a_label_of_20_chars_: 0001\n           start: 1234\n");
}

TEST_F(SymbolTableTest, EquateListsPrintTwoToALine) {
  char n1[] = "b", t1[] = "2+3", n2[] = "a", t2[] = "1", n3[] = "c", t3[] = "x";
  equates.insert_equate(n1, t1, 0);
  equates.insert_equate(n2, t2, 0);
  // Two equates fill a line, so the closing newline leaves a blank one; with a third, that newline
  // just ends the partial line.
  EXPECT_EQ(printed(equates, true).first, "               a:               1               b:             2+3\n\n");
  equates.insert_equate(n3, t3, 0);
  EXPECT_EQ(printed(equates, true).second,
            "               a:               1               b:             2+3\n               c:               x\n");
}

}  // namespace
