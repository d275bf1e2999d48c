// The JSON reader and string writer: escapes both ways, bytes as code
// points, and the faults the reader names.
#include "board/json_value.h"

#include <gtest/gtest.h>

namespace {

using board::JsonValue;

TEST(JsonValue, ValuesAndEscapesAreRead) {
  JsonValue value;
  std::string error;
  ASSERT_TRUE(JsonValue::parse(R"( {"a": [true, false, null, -1.5e2, 0], "s": "\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "a": 3} )",
                               value, error))
      << error;
  EXPECT_EQ(value.members().size(), 2u);  // the repeated name keeps its last value
  EXPECT_EQ(value.find("a")->number(), 3);
  EXPECT_EQ(value.find("s")->string(), "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_TRUE(JsonValue::parse("[true, false, null, -1.5e2, 0]", value, error));
  EXPECT_TRUE(value.items()[0].boolean());
  EXPECT_TRUE(value.items()[2].is(JsonValue::Kind::NUL));
  EXPECT_EQ(value.items()[3].number(), -150);
  EXPECT_EQ(value.find("x"), nullptr);
}

TEST(JsonValue, FaultsAreNamedWithTheirOffset) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1,]", "not a JSON value at offset 3"},
      {"{\"a\" 1}", "':' expected at offset 5"},
      {"[1 2]", "',' or ']' expected at offset 3"},
      {"\"abc", "the string is not closed at offset 4"},
      {"\"a\x01\"", "a control character inside a string at offset 2"},
      {R"("\x")", "an unknown escape in a string at offset 2"},
      {R"("\u12g4")", "a \\u escape needs four hex digits at offset 5"},
      {"01", "text after the value at offset 1"},
      {"1.", "digits expected after '.' at offset 2"},
      {"tru", "not a JSON value at offset 0"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]", "nested too deeply at offset 65"},
  };
  for (const auto& [text, message] : cases) {
    JsonValue value;
    std::string error;
    EXPECT_FALSE(JsonValue::parse(text, value, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

TEST(JsonValue, StringsAreWrittenAsJson) {
  std::string out;
  board::append_json_string(out, "a\"\\\n\x01\x7F\xE9");
  EXPECT_EQ(out, "\"a\\\"\\\\\\n\\u0001\\u007f\xE9\"");
  out.clear();
  board::append_json_string(out, "\xE9\xFF", true);  // bytes: one code point each
  EXPECT_EQ(out, "\"\\u00e9\\u00ff\"");
}

}  // namespace
