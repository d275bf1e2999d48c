// korvax-port on input it cannot convert: each case gives its message on
// standard error and a non-zero status, writes no output file, and runs
// clean under the sanitizers (a report of theirs would reach standard error).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace {

struct BadInput {
  const char* name;
  std::string source;
  std::vector<std::string> extra_args;
  int status;
  const char* message;
};

std::string long_line(std::size_t length, const std::string& start) {
  std::string line = start;
  while (line.size() < length) line += ",1";
  line.resize(length);
  return line + "\n";
}

TEST(PortBadInput, RefusedWithAMessageAndNoOutput) {
  // clang-format off
  const BadInput cases[] = {
      {"binary bytes", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10) + "mov a,#1\n", {}, 1, "source.a51:1: error: byte 02h is no text"},
      {"binary on a later line", std::string("nop\nnop\n\x01\x02\n"), {}, 1, "source.a51:3: error: byte 01h is no text"},
      {"100,000-character line", long_line(100000, "        DB 1"), {}, 1,
       "source.a51:1: error: the line would be 100000 characters long; korvax reads at most 254"},
      {"100,000-character comment", "; " + std::string(99998, 'x') + "\n", {}, 1,
       "source.a51:1: error: the line would be 100000 characters long"},
      {"unterminated string", "        ORG 0\n        DB \"abc\n", {}, 1,
       "source.a51:2: error: the text in double quotes has no closing quote"},
      {"unterminated character", "        MOV A,#'a\n", {}, 1,
       "source.a51:1: error: the text in single quotes has no closing quote"},
      {"only END", "        END\n", {}, 1, "source.a51:1: error: the source holds no statement to convert"},
      {"empty file", "", {}, 1, "source.a51:1: error: the source holds no statement to convert"},
      {"only lines that are dropped", "$MOD51\n$NOLIST\n; nothing else\n        USING 0\n        END\n", {}, 1,
       "source.a51:5: error: the source holds no statement to convert"},
      {"IF without ENDIF", "IF 1\n        NOP\n", {}, 1, "source.a51:1: error: IF 1 has no ENDIF"},
      {"SET of a value not known", "x SET later\n        NOP\nlater:\n", {}, 1,
       "source.a51:1: error: x SET later: the value is not known when converting (later has no value known here)"},
      {"a macro that calls itself", "again MACRO\n        NOP\n        again\n        ENDM\n        again\n", {}, 1,
       "source.a51:5: error: macro again calls itself, or macros nest 16 deep"},
      {"repeats past korvax's lines", "        REPT 300\n        REPT 300\n        NOP\n        ENDM\n        ENDM\n", {}, 1,
       "error: the macros expand to more than 65535 lines"},
      {"EXITM in a conditional part", "m MACRO\nIF 1\nEXITM\nENDIF\n        ENDM\n        m\n", {}, 1,
       "source.a51:6: error: EXITM inside a conditional part of the macro is not converted"},
      {"korvax rejects the converted text", "        NOP\n        MOV A,#300\n", {}, 1,
       "source.a51:2: error: korvax rejects the converted line 2: Unresolved Operand(s)"},
      {"long forms run into a later ORG", "        ORG 0\n        CALL x\n        CALL x\n        ORG 5\nx:      RET\n", {},
       1, "source.a51:4: error: the code of line 3 runs into this ORG: 0005h would be written twice"},
      {"output is the input", "        NOP\n", {"source.a51"}, 2, "is the input itself"},
      {"unknown option", "        NOP\n", {"--fast"}, 2, "unknown option --fast"},
      {"unknown derivative", "        NOP\n", {"--derivative=8051"}, 2, "unknown derivative 8051"},
  };
  // clang-format on
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir("korvax-port-bad");
    write_file(dir + "/source.a51", c.source);
    std::vector<std::string> args = {"source.a51"};
    if (c.extra_args.empty()) args.push_back("out.asm");
    for (const std::string& arg : c.extra_args) args.push_back(arg);
    const RunResult result = run_program(dir, KORVAX_PORT_BINARY, args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors.substr(0, 400);
    EXPECT_EQ(result.errors.find("Sanitizer"), std::string::npos);
    EXPECT_EQ(result.errors.find("runtime error"), std::string::npos);
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.asm"));
    EXPECT_EQ(read_file(dir + "/source.a51"), c.source);
    std::filesystem::remove_all(dir);
  }
}

struct BadProject {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // source.a51 first
  std::vector<std::string> args;
  int status;
  const char* message;
};

// Includes that cannot be followed: the program converts into no folder,
// and no input changes.
TEST(PortBadInput, IncludesNotFollowedWithAMessage) {
  std::vector<std::pair<std::string, std::string>> chain = {{"source.a51", "#include f1.inc\n nop\n"}};
  for (int i = 1; i <= 15; ++i)
    chain.emplace_back("f" + std::to_string(i) + ".inc", "#include f" + std::to_string(i + 1) + ".inc\n");
  chain.emplace_back("f16.inc", " nop\n");
  const std::string main = " nop\n$INCLUDE (defs.inc)\n";
  // clang-format off
  const BadProject cases[] = {
      {"absent", {{"source.a51", main}}, {"-I", "inc", "-d", "out"}, 1,
       "source.a51:2: error: defs.inc is not found (looked for defs.inc, inc/defs.inc): give its folder with -I DIR"},
      {"no output folder", {{"source.a51", main}, {"defs.inc", "x equ 1\n"}}, {"out.asm"}, 1,
       "source.a51:2: error: included files are converted with the program into an output folder: convert with -d DIR"},
      {"twice", {{"source.a51", main + main}, {"defs.inc", "x equ 1\n"}}, {"-d", "out"}, 1,
       "source.a51:4: error: defs.inc is included already"},
      {"itself", {{"source.a51", main}, {"defs.inc", "#include source.a51\n"}}, {"-d", "out"}, 1,
       "defs.inc:1: error: source.a51 is included already"},
      {"END in an included file", {{"source.a51", main}, {"defs.inc", " END\n"}}, {"-d", "out"}, 1,
       "defs.inc:1: error: END in an included file"},
      {"no text", {{"source.a51", main}, {"defs.inc", "x equ 1\n\x01\n"}}, {"-d", "out"}, 1,
       "source.a51:2: error: defs.inc, line 2: byte 01h is no text"},
      {"two files, one output name", {{"source.a51", " nop\n#include source.asm\n"}, {"source.asm", " nop\n"}},
       {"-d", "out"}, 1, "source.a51:2: error: source.asm would be written as source.asm, as source.a51 is"},
      {"16 deep", chain, {"-d", "out"}, 1, "f15.inc:1: error: includes nested 16 deep"},
      {"a register file's address clashes", {{"source.a51", main}, {"defs.inc", "P1 DATA 91H\n"}}, {"-d", "out"}, 1,
       "defs.inc:1: error: P1 is 91h here, and 90h in korvax's 8032 set"},
      {"korvax rejects a line of an included file", {{"source.a51", main}, {"defs.inc", "; c\n        MOV A,#300\n"}},
       {"-d", "out"}, 1, "defs.inc:2: error: korvax rejects the converted line 2: Unresolved Operand(s)"},
      {"a folder and a file", {{"source.a51", main}}, {"out.asm", "-d", "out"}, 2, "an output file and an output folder"},
      {"over an input", {{"source.a51", main}, {"defs.inc", "x equ 1\n"}}, {"-d", "."}, 2,
       "./defs.inc would be written over the input defs.inc"},
  };
  // clang-format on
  for (const BadProject& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir("korvax-port-bad");
    for (const auto& [name, text] : c.files) write_file(dir + "/" + name, text);
    std::vector<std::string> args = {"source.a51"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = run_program(dir, KORVAX_PORT_BINARY, args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors.substr(0, 400);
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.asm"));
    for (const auto& [name, text] : c.files) EXPECT_EQ(read_file(dir + "/" + name), text);
    std::filesystem::remove_all(dir);
  }
}

// A Siemens chip's $MOD control chooses korvax's set for it when no chip
// option does; an option wins.
TEST(PortBadInput, ModControlChoosesTheChipSetWithoutAnOption) {
  const std::string dir = make_temp_dir("korvax-port-bad");
  write_file(dir + "/source.a51", "$MOD517\n        MOV     DPSEL,#1\n");
  const RunResult chosen = run_program(dir, KORVAX_PORT_BINARY, {"source.a51", "out.asm"});
  EXPECT_EQ(chosen.status, 0) << chosen.errors;
  EXPECT_NE(chosen.errors.find("it chooses korvax's 80537 set; assemble with korvax -80537"), std::string::npos);
  const RunResult assembled = run_program(dir, KORVAX_BINARY, {"out.asm", "-80537", "-qx"});
  EXPECT_EQ(assembled.status, 0);
  const RunResult option = run_program(dir, KORVAX_PORT_BINARY, {"-8032", "source.a51"});
  EXPECT_EQ(option.status, 1);
  EXPECT_NE(option.errors.find("the command line chose the 8032 set"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(PortBadInput, MissingInputIsAUsageError) {
  const std::string dir = make_temp_dir("korvax-port-bad");
  const RunResult result = run_program(dir, KORVAX_PORT_BINARY, {"absent.a51"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors, "korvax-port: cannot read absent.a51\n");
  std::filesystem::remove_all(dir);
}

// Under --mark-unconverted a refused line becomes one comment that korvax
// reads whole: cut to 254 characters, so that with its newline it is one
// reading and no piece of it is read as code or moves the line numbers.
TEST(PortBadInput, MarkedLinesStayWithinKorvaxLineLength) {
  const std::string dir = make_temp_dir("korvax-port-bad");
  write_file(dir + "/source.a51", "        ORG 0\n" + long_line(100000, "        DB 1") + "        NOP\n");
  const RunResult result = run_program(dir, KORVAX_PORT_BINARY, {"--mark-unconverted", "source.a51", "out.asm"});
  EXPECT_EQ(result.status, 1);
  const std::string text = read_file(dir + "/out.asm");
  const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
  EXPECT_EQ(text.substr(0, first), "        ORG 0");
  EXPECT_EQ(second - first - 1, 254u);
  EXPECT_EQ(text.compare(first + 1, 29, ";korvax-port: not converted: "), 0);
  EXPECT_EQ(text.substr(second + 1), "        NOP\n");
  const RunResult assembled = run_program(dir, KORVAX_BINARY, {"out.asm", "-l", "-qx"});
  EXPECT_EQ(assembled.status, 0);
  // The NOP is the third line for korvax too.
  const std::string listing = read_file(dir + "/out.lst");
  const std::size_t nop = listing.find("        NOP");
  ASSERT_NE(nop, std::string::npos);
  const std::size_t line_start = listing.rfind('\n', nop) + 1;
  EXPECT_EQ(listing.compare(line_start, 6, "     3"), 0) << listing.substr(line_start, nop - line_start);
  std::filesystem::remove_all(dir);
}

}  // namespace
