// Documents as the editor changes them: positions in UTF-16 units over UTF-8
// text, incremental and full changes, and file URIs.
#include <gtest/gtest.h>

#include <string>

#include "lsp/documents.h"

namespace {

using lsp::Json;

Json range_change(int line1, int char1, int line2, int char2, const std::string& text) {
  return {
      {"range", {{"start", {{"line", line1}, {"character", char1}}}, {"end", {{"line", line2}, {"character", char2}}}}},
      {"text", text}};
}

TEST(Documents, ChangesApplyInOrderAtUtf16Positions) {
  struct Case {
    const char* what;
    std::string text;
    Json changes;
    std::string result;
  };
  // clang-format off
  const Case cases[] = {
      {"insert in a line", "\tnop\n\tret\n", Json::array({range_change(1, 1, 1, 1, "re")}), "\tnop\n\treret\n"},
      {"delete across lines", "a\nb\nc\n", Json::array({range_change(0, 1, 2, 0, "")}), "ac\n"},
      {"a whole new text", "old\n", Json::array({{{"text", "new\n"}}}), "new\n"},
      {"changes one after the other", "ab\n", Json::array({range_change(0, 0, 0, 1, "x"), range_change(0, 1, 0, 2, "y")}),
       "xy\n"},
      // "é" is one UTF-16 unit in two bytes, "𝄞" two units in four bytes.
      {"after characters of two and four bytes", "\xC3\xA9\xF0\x9D\x84\x9Ex\n",
       Json::array({range_change(0, 3, 0, 4, "y")}), "\xC3\xA9\xF0\x9D\x84\x9Ey\n"},
      {"a column past the line's end is its end", "ab\r\ncd\n", Json::array({range_change(0, 99, 0, 99, "!")}),
       "ab!\r\ncd\n"},
      {"the start of the line after the last is the end of the text", "ab\n", Json::array({range_change(1, 0, 1, 0, "c")}),
       "ab\nc"},
      {"a stray byte counts as one unit", "\xFF" "a\n", Json::array({range_change(0, 1, 0, 2, "b")}), "\xFF" "b\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lsp::DocumentStore store;
    store.open("file:///a.asm", c.text, 1);
    ASSERT_TRUE(store.change("file:///a.asm", c.changes, 2));
    EXPECT_EQ(store.find("file:///a.asm")->text, c.result);
    EXPECT_EQ(store.find("file:///a.asm")->version, 2);
  }
}

TEST(Documents, MalformedChangesAndUnknownDocumentsChangeNothing) {
  lsp::DocumentStore store;
  store.open("file:///a.asm", "nop\n", 1);
  // clang-format off
  const Json bad[] = {
      Json::array({{{"range", "x"}, {"text", "y"}}}),
      Json::array({range_change(0, 2, 0, 1, "y")}),  // end before start
      Json::array({{{"range", {{"start", {{"line", -1}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                    {"text", "y"}}}),
      Json::array({{{"text", 5}}}),
      Json::object(),
      Json::array({range_change(7, 0, 7, 0, "x")}),  // a line past the document's two
      Json::array({range_change(2, 1, 2, 1, "x")}),  // past the end of the text
  };
  // clang-format on
  for (const Json& changes : bad) {
    EXPECT_FALSE(store.change("file:///a.asm", changes, 5)) << changes.dump();
    EXPECT_EQ(store.find("file:///a.asm")->text, "nop\n");
  }
  EXPECT_FALSE(store.change("file:///never.asm", Json::array({{{"text", "x"}}}), 2));
  EXPECT_EQ(store.find("file:///never.asm"), nullptr);
}

TEST(Documents, FileUrisAndPaths) {
  struct Case {
    const char* uri;
    const char* path;  // "" for none
  };
  // clang-format off
  const Case cases[] = {
      {"file:///home/u/prog.asm", "/home/u/prog.asm"},
      {"file:///home/u/my%20dir/a%2Bb.asm", "/home/u/my dir/a+b.asm"},
      {"file://localhost/x/../y/./z.inc", "/y/z.inc"},
      {"file:///a//b.asm", "/a/b.asm"},
      {"untitled:Untitled-1", ""},
      {"file://server/share/x.asm", ""},
      {"file:///nul%00byte.asm", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(lsp::uri_to_path(c.uri).value_or(""), c.path);
    if (*c.path) {
      EXPECT_EQ(lsp::uri_to_path(lsp::path_to_uri(c.path)).value_or(""), c.path);
    }
  }
  EXPECT_EQ(lsp::normalize_path("../inc/defs.inc", "/p/src"), "/p/inc/defs.inc");
  EXPECT_EQ(lsp::normalize_path("/abs/./x", "/p"), "/abs/x");
}

}  // namespace
