/*
 * Checks how command line words become settings and how one source argument becomes the names of
 * the run's files. Both parsers leave their results in globals, which the tests read back
 * directly. Option tests therefore call reset_options before applying words, while each accepted
 * call of derive_file_names is checked before the next one overwrites the names.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/console.h"
#include "lexicon/sfr_tables.h"
#include "support/test_support.h"

namespace {

// Pairs one argument with the option variable it must change and the value expected there after a
// reset.
struct OptionCase {
  const char* argument;
  std::int16_t* global;
  std::int16_t expected;
};

// The second character selects a variant only where it is known: "-h1" gives level 1, while "-hz"
// and "-help" both end at 2 like plain "-H". Leading dashes, slashes and blanks are skipped, so
// "--/ e" reads as e.
TEST(Options, WordsAreReadFromTheFirstLetterAndASecondOne) {
  // clang-format off
  const OptionCase cases[] = {
      {"-help", &hold_level, 2},     {"/hz", &hold_level, 2},      {"-h1", &hold_level, 1},
      {"-h2", &hold_level, 2},       {"-H", &hold_level, 2},       {"-quiet", &quiet_level, 1},
      {"-qx", &quiet_level, 2},      {"-QX", &quiet_level, 2},     {"-dX", &display_level, 2},
      {"-d", &display_level, 1},     {"-lx", &list_level, 2},      {"-l-o", &list_level, 1},
      {"-cx", &case_sensitive, 1},   {"--/ e", &error_file_enabled, 1}, {"-m", &map_enabled, 1},
      {"-object", &object_enabled, 1}, {"-s", &symbols_enabled, 1},
  };
  // clang-format on
  for (const OptionCase& c : cases) {
    reset_options();
    apply_option(c.argument);
    EXPECT_EQ(*c.global, c.expected) << c.argument;
  }
  reset_options();
  apply_option("-l-o");
  EXPECT_EQ(object_enabled, 0);  // the rest of an argument is ignored
}

// Tables are compared by address. There is no reset between the words, so each later chip must
// replace the one before it; 8031 and 8032 share a table.
TEST(Options, ChipWordsChooseTheNameSetAndTheLastOneWins) {
  reset_options();
  apply_option("-8031");
  EXPECT_EQ(target_sfr_table, &sfr_table_8032());
  apply_option("-80537");
  apply_option("/80535");
  EXPECT_EQ(target_sfr_table, &sfr_table_80535());
  apply_option("-8032");
  EXPECT_EQ(target_sfr_table, &sfr_table_8032());
}

TEST(Options, UnknownWordsAreReportedAndSkipped) {
  std::string dir = make_temp_dir("korvax-options");
  ASSERT_TRUE(console_redirect_to((dir + "/console").c_str()));
  reset_options();
  apply_option("-z");
  apply_option("---");  // separators only: no option word, nothing happens
  apply_option("");
  // Ends the redirection before the captured text is read back.
  console_reset();
  EXPECT_EQ(read_file(dir + "/console"), "unrecognized command line parameter z\n");
}

// The exit happens in the death test's child process, so the other tests still run; the empty
// pattern accepts any error output.
TEST(OptionsDeathTest, UnknownChipWordEndsTheRun) {
  EXPECT_EXIT(apply_option("-8051"), ::testing::ExitedWithCode(1), "");
}

struct NameCase {
  const char* argument;
  const char* source;
  const char* listing;
};

// The base name ends at the first dot of the last path component, so "a.b.asm" lists to "a.lst",
// but dots in folders don't count. A leading dot starts no extension for the listing, yet it keeps
// ".asm" from being added.
TEST(FileNames, ExtensionAndBaseNameFollowTheFileNameOnly) {
  // clang-format off
  const NameCase cases[] = {
      {"prog", "prog.asm", "prog.lst"},
      {"prog.src", "prog.src", "prog.lst"},
      {"a.b.asm", "a.b.asm", "a.lst"},
      {"..\\x.asm", "..\\x.asm", "..\\x.lst"},
      {"../v1.2/prog", "../v1.2/prog.asm", "../v1.2/prog.lst"},
      {"../v1.2/prog.a51", "../v1.2/prog.a51", "../v1.2/prog.lst"},
      {"dir/.hidden", "dir/.hidden", "dir/.hidden.lst"},
  };
  // clang-format on
  for (const NameCase& c : cases) {
    ASSERT_TRUE(derive_file_names(c.argument)) << c.argument;
    EXPECT_STREQ(source_name, c.source);
    EXPECT_STREQ(listing_name, c.listing);
  }
  ASSERT_TRUE(derive_file_names("prog"));
  EXPECT_STREQ(object_name, "prog.obj");
  EXPECT_STREQ(error_name, "prog.err");
  EXPECT_STREQ(report_name, "prog.rep");
  EXPECT_STREQ(map_name, "prog.map");
}

TEST(FileNames, NamesUpToTheSystemLimitAreTakenWhole) {
  struct Case {
    std::size_t length;  // of a name without a dot, which gets ".asm"
    bool fits;
  };
  // clang-format off
  const Case cases[] = {
      {124, true},                        // refused once, ordinary in build trees
      {300, true},
      {FILE_NAME_SIZE - 5, true},         // ".asm" and the terminator just fit
      {FILE_NAME_SIZE - 4, false},
      {FILE_NAME_SIZE + 100, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string name(c.length, 'p');
    EXPECT_EQ(derive_file_names(name.c_str()), c.fits) << c.length;
    // After a refusal the name globals are not examined.
    if (!c.fits) continue;
    EXPECT_EQ(std::string(source_name), name + ".asm") << c.length;
    EXPECT_EQ(std::string(map_name), name + ".map") << c.length;
  }
  // With an extension of its own, the base name gets ".lst": both must fit.
  const std::string dotted = std::string(FILE_NAME_SIZE - 4, 'p') + ".a";
  // The source name takes FILE_NAME_SIZE - 2 characters and would fit, but base plus ".lst" takes
  // FILE_NAME_SIZE, leaving no room for the terminator.
  EXPECT_FALSE(derive_file_names(dotted.c_str()));
}

}  // namespace
