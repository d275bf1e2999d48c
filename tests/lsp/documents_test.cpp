// Documents as the editor changes them: positions in UTF-16 units over UTF-8
// text, incremental and full changes, and file URIs.
#include <gtest/gtest.h>

#include <algorithm>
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

// The line index follows each range change without reading the text again;
// it must stay what indexing the new text whole gives.
TEST(Documents, LineIndexFollowsRangeChanges) {
  const char* pieces[] = {"", "x", "\n", "ab\ncd", "\r\n", "\n\n\n", "mov a,#1\n"};
  std::string text = "a\nbb\n\nccc\r\nd";
  lsp::DocumentStore store;
  store.open("file:///a.asm", text, 1);
  unsigned seed = 7;
  auto next = [&seed](unsigned below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int step = 0; step < 400; ++step) {
    const lsp::Document& document = *store.find("file:///a.asm");
    unsigned lines = static_cast<unsigned>(document.lines.line_count());
    int line1 = static_cast<int>(next(lines));
    int line2 = std::min(static_cast<int>(lines) - 1, line1 + static_cast<int>(next(3)));
    int char1 = static_cast<int>(next(4));
    int char2 = line2 > line1 ? static_cast<int>(next(4)) : char1 + static_cast<int>(next(3));
    const char* piece = pieces[next(sizeof pieces / sizeof *pieces)];
    ASSERT_TRUE(store.change("file:///a.asm", Json::array({range_change(line1, char1, line2, char2, piece)}), step + 2));
    const lsp::Document& changed = *store.find("file:///a.asm");
    lsp::LineIndex fresh(changed.text);
    ASSERT_EQ(changed.lines.line_count(), fresh.line_count()) << "step " << step;
    for (std::size_t line = 0; line < fresh.line_count(); ++line)
      ASSERT_EQ(changed.lines.line_start(line), fresh.line_start(line)) << "step " << step << ", line " << line;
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
