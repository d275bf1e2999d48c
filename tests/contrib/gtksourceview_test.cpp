// contrib/gtksourceview/korvax.lang against the schema GtkSourceView itself
// ships for language files, with xmllint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

TEST(GtkSourceViewLanguage, IsValidAgainstGtkSourceViewsSchema) {
  REQUIRE_PROGRAM("xmllint", "libxml2-utils");
  const std::string schema = "/usr/share/gtksourceview-4/language-specs/language2.rng";
  // Without the schema there is nothing to validate against: a CI run fails, so the gap is noticed
  // there, while other machines skip the test.
  if (!std::filesystem::exists(schema)) {
    std::string missing = schema + " is not installed (Debian package libgtksourceview-4-common)";
    if (running_under_ci()) GTEST_FAIL() << missing;
    GTEST_SKIP() << missing;
  }
  RunResult result =
      run_program(KORVAX_SOURCE_DIR, "xmllint", {"--noout", "--relaxng", schema, "contrib/gtksourceview/korvax.lang"});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  // xmllint writes its verdict to standard error even on success, so the word is sought in errors,
  // in addition to the zero exit status.
  EXPECT_NE(result.errors.find("validates"), std::string::npos) << result.errors;
}

}  // namespace
