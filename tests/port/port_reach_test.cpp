// The reach rule of --short: a generic JMP becomes SJMP only when the target
// provably lies within -128..+127 of the next statement, counting every
// statement between at its longest form; JMP and CALL become AJMP and ACALL
// only when every statement provably ends below 0800h, or when the address
// after the short form and the target provably share a 2 KiB page (every
// statement between at its shortest and at its longest), from above or below. Each short form the
// rule picks must also assemble in korvax without a branch out of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "port/converter.h"
#include "support/test_support.h"

namespace {

std::string repeated(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "        " + line + "\n";
  return text;
}

struct ReachCase {
  const char* name;
  std::string source;
  const char* form;  // what the generic CALL or JMP becomes
};

TEST(PortReach, ShortOnlyWhereProvablyInReach) {
  const std::string high = "        ORG 1000H\n";  // beyond the first page
  // clang-format off
  const ReachCase cases[] = {
      {"forward over 127 bytes", high + "        JMP t\n" + repeated("NOP", 127) + "t:      NOP\n", "SJMP"},
      {"forward over 128 bytes", high + "        JMP t\n" + repeated("NOP", 128) + "t:      NOP\n", "AJMP"},
      {"back over 128 bytes", high + "t:      NOP\n" + repeated("NOP", 125) + "        JMP t\n", "SJMP"},
      {"back over 129 bytes", high + "t:      NOP\n" + repeated("NOP", 126) + "        JMP t\n", "AJMP"},
      {"42 statements of at most 3 bytes", high + "        JMP t\n" + repeated("MOV A,#1", 42) + "t:      NOP\n", "SJMP"},
      {"43 statements of at most 3 bytes", high + "        JMP t\n" + repeated("MOV A,#1", 43) + "t:      NOP\n", "AJMP"},
      {"an ORG between", high + "        JMP t\n        ORG 1004H\nt:      NOP\n", "AJMP"},
      {"a DS of a size defined before", "n       EQU 2\n" + high + "        JMP t\n        DS n\nt:      NOP\n", "SJMP"},
      {"a DS of known size between", high + "        JMP t\n        DS 100\nt:      NOP\n", "SJMP"},
      {"the target is no label", high + "        JMP 1000H\n", "LJMP"},
      {"CALL with all code in the first page", "        ORG 0\n        CALL s\n" + repeated("NOP", 500) + "s:      RET\n", "ACALL"},
      {"JMP far with all code in the first page", "        JMP s\n" + repeated("NOP", 500) + "s:      RET\n", "AJMP"},
      {"code ends at 07FFh", "        ORG 7FBH\n        CALL s\ns:      RET\n", "ACALL"},
      {"target in the next page", "        ORG 7FCH\n        CALL s\n        NOP\n        NOP\ns:      RET\n", "LCALL"},
      {"an ORG of an EQU expression's value", "top     EQU 1000H-1\n        ORG top\n        CALL s\ns:      RET\n", "ACALL"},
      {"CALL in one page above the first", high + "        CALL s\ns:      RET\n", "ACALL"},
      {"CALL from below in one page", high + "s:      RET\n" + repeated("NOP", 500) + "        CALL s\n", "ACALL"},
      {"JMP from below in one page", high + "s:      RET\n" + repeated("NOP", 500) + "        JMP s\n", "AJMP"},
      {"target ends a page", high + "        CALL s\n" + repeated("NOP", 2044) + "s:      RET\n", "ACALL"},
      {"target may lie in the next page", high + "        CALL s\n" + repeated("NOP", 2045) + "s:      RET\n",
       "LCALL"},
      {"statements of 1 to 3 bytes, all of them in one page",
       high + "        CALL s\n" + repeated("MOV A,#1", 600) + "s:      RET\n", "ACALL"},
      {"statements of 1 to 3 bytes, perhaps past the page",
       high + "        CALL s\n" + repeated("MOV A,#1", 700) + "s:      RET\n", "LCALL"},
      {"target in another page", high + "        CALL s\n        ORG 1800H\ns:      RET\n", "LCALL"},
      {"a bare CSEG continues the page", high + "        CALL s\n        CSEG\ns:      RET\n", "ACALL"},
      {"target after an ORG of an expression", high + "        CALL s\n        ORG 1000H+10H\ns:      RET\n", "LCALL"},
  };
  // clang-format on
  PortOptions options;
  options.short_branches = true;
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Conversion conversion = convert_source(c.source, options);
    ASSERT_EQ(conversion.errors, 0);
    const std::size_t at = conversion.text.find(std::string(" ") + c.form + " ");
    EXPECT_NE(at, std::string::npos) << conversion.text.substr(0, 200);

    const std::string dir = make_temp_dir("korvax-port-reach");
    write_file(dir + "/reach.asm", conversion.text);
    const RunResult assembled = run_program(dir, KORVAX_BINARY, {"reach.asm", "-qx"});
    EXPECT_EQ(assembled.status, 0);
    std::filesystem::remove_all(dir);
  }
}

// korvax moves the location counter only by a value it knows when it reaches
// the line, so an ORG or DS whose value is defined further down is refused.
TEST(PortReach, LocationMovesNeedValuesDefinedAbove) {
  // clang-format off
  const char* const sources[] = {
      "        DS n\nn       EQU 2\n",
      "        ORG start\nstart:  NOP\n",
      "base    EQU top+1\n        ORG base\ntop     EQU 100H\n",
      "        CSEG AT later\nlater   EQU 10H\n",
  };
  // clang-format on
  for (const char* source : sources) {
    const Conversion conversion = convert_source(source, PortOptions{});
    ASSERT_EQ(conversion.errors, 1) << source;
    for (const Finding& finding : conversion.findings)
      if (finding.error) {
        EXPECT_NE(finding.text.find("defined further down"), std::string::npos) << source;
      }
  }
}

TEST(PortReach, LongFormsWithoutTheOption) {
  const Conversion conversion = convert_source("loop:   JMP loop\n        CALL loop\n", PortOptions{});
  EXPECT_EQ(conversion.text, "loop:   LJMP loop ; port: jump made long\n        LCALL loop ; port: call made long\n");
}

}  // namespace
