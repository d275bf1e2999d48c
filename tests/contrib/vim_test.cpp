// contrib/vim in a real Vim, headless (vim -Es -u NONE): the syntax groups at
// chosen places, the opt-in filetype detection, and the compiler plugin's
// errorformat over real error files and a real :make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_program.h"
#include "support/test_support.h"

namespace {

const std::string vim_folder = std::string(KORVAX_SOURCE_DIR) + "/contrib/vim";

// A text in single quotes for a Vim script.
std::string vim_string(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs `body` in Vim with contrib/vim first on the runtime path; the script
// appends its answers to the list g:out, which comes back one item a line.
std::vector<std::string> run_vim(const std::string& dir, const std::string& body) {
  std::string out_file = dir + "/vim.out";
  std::string script =
      "set nocompatible\nlet g:out = []\n" + body + "\ncall writefile(g:out, " + vim_string(out_file) + ")\nqall!\n";
  write_file(dir + "/test.vim", script);
  RunResult result = run_program(
      dir, "vim",
      {"-Es", "-u", "NONE", "-i", "NONE", "-N", "--cmd", "set rtp^=" + vim_folder, "-S", dir + "/test.vim"});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  return lines_of(read_file(out_file));
}

// "{}" marks the place asked about; the chip is the option word.
struct SyntaxCase {
  const char* chip;
  const char* line;
  const char* group;  // "" where no group is
};

// clang-format off
const SyntaxCase syntax_cases[] = {
    // Mnemonics, directives and labels: the first word is a label unless it
    // is a keyword, in any case.
    {"8032", "{}mov a,b", "korvaxMnemonic"},
    {"8032", "        {}MOV a,b", "korvaxMnemonic"},
    {"8032", "loop:   {}djnz r7,loop", "korvaxMnemonic"},
    {"8032", "{}loop:   djnz r7,loop", "korvaxLabel"},
    {"8032", "loop:   djnz r7,{}loop", "korvaxOperands"},
    {"8032", "{}start mov a,#1", "korvaxLabel"},
    {"8032", "{}nop", "korvaxMnemonic"},
    {"8032", "  {}xrl a,#1", "korvaxMnemonic"},
    {"8032", "{}delay   equ  200", "korvaxLabel"},
    {"8032", "delay   {}equ  200", "korvaxDirective"},
    {"8032", "        {}DB 1,2", "korvaxDirective"},
    {"8032", "{}acc:    nop", "korvaxLabel"},
    {"8032", "{}1abc:   nop", "korvaxLabelError"},
    // Register and operand words.
    {"8032", "mov {}a,@r0", "korvaxRegister"},
    {"8032", "mov a,{}@r0", "korvaxOperandWord"},
    {"8032", "mov a,{}@R1", "korvaxOperandWord"},
    {"8032", "jmp {}@a+dptr", "korvaxOperandWord"},
    {"8032", "movc a,{}@A+PC", "korvaxOperandWord"},
    {"8032", "movx a,{}@dptr", "korvaxOperandWord"},
    {"8032", "mov {}dptr,#1234h", "korvaxRegister"},
    {"8032", "mov a,{}r7", "korvaxRegister"},
    {"8032", "mov a,{}r8", "korvaxOperands"},
    {"8032", "mul {}ab", "korvaxRegister"},
    {"8032", "anl {}c,/acc.7", "korvaxRegister"},
    {"8032", "mov a,#{}low(x)", "korvaxFunction"},
    {"8032", "mov a,#{}HIGH(1234h)", "korvaxFunction"},
    // SFR, bit and vector names of each chip set.
    {"8032", "mov {}psw,#0", "korvaxSfr"},
    {"80537", "mov {}psw,#0", "korvaxSfr"},
    {"8032", "setb {}acc.7", "korvaxSfrBit"},
    {"8032", "setb {}acc.8", "korvaxOperands"},
    {"8032", "setb {}ea", "korvaxSfrBit"},
    {"8031", "mov {}ie,a", "korvaxSfr"},
    {"8032", "mov {}ien0,#0", "korvaxOperands"},
    {"8032", "ljmp {}timer0", "korvaxVector"},
    {"8032", "ljmp {}intadc", "korvaxOperands"},
    {"80535", "setb {}ea", "korvaxOperands"},
    {"80535", "setb {}eal", "korvaxSfrBit"},
    {"80535", "mov {}ien0,#0", "korvaxSfr"},
    {"80535", "mov {}ie,a", "korvaxOperands"},
    {"80535", "ljmp {}intadc", "korvaxVector"},
    {"80535", "mov {}wdtrel,a", "korvaxOperands"},
    {"80535", "setb {}p5.7", "korvaxSfrBit"},
    {"80537", "mov {}wdtrel,a", "korvaxSfr"},
    {"80537", "mov {}S0BUF,a", "korvaxSfr"},
    {"80537", "mov {}ie,a", "korvaxOperands"},
    // Numbers in every radix; hexadecimal begins with a digit.
    {"8032", "mov a,#{}0ffh", "korvaxNumber"},
    {"8032", "mov a,#{}0FFH", "korvaxNumber"},
    {"8032", "mov a,#{}0x1fh", "korvaxNumber"},
    {"8032", "mov a,#{}ffh", "korvaxOperands"},
    {"8032", "mov a,#{}101b", "korvaxNumber"},
    {"8032", "mov a,#{}102b", "korvaxOperands"},
    {"8032", "mov a,#{}17o", "korvaxNumber"},
    {"8032", "mov a,#{}19o", "korvaxOperands"},
    {"8032", "mov a,#{}10d", "korvaxNumber"},
    {"8032", "mov a,#{}250", "korvaxNumber"},
    {"8032", "mov a,{}#250", "korvaxOperator"},
    // Strings, character constants and comments; ";" ends a string.
    {"8032", "db {}\"Hi\",0dh", "korvaxString"},
    {"8032", "db \"a\\{}\"b\"", "korvaxEscape"},
    {"8032", "db \"a\\\"{}b\"", "korvaxString"},
    {"8032", "db \"a{};b\"", "korvaxComment"},
    {"8032", "db \"a;{}b\"", "korvaxComment"},
    {"8032", "mov a,#{}'A'", "korvaxCharacter"},
    {"8032", "mov a,#{}''''", "korvaxCharacter"},
    {"8032", "nop {}; wait", "korvaxComment"},
    {"8032", "{}; a comment line", "korvaxComment"},
    {"8032", "nop ; {}TODO", "korvaxTodo"},
    // Controls, first word only.
    {"8032", "{}#include wait.inc", "korvaxControl"},
    {"8032", "  {}#CASE", "korvaxControl"},
    {"8032", "{}#symbols", ""},
    {"8032", "nop {}#case", "korvaxOperator"},
};
// clang-format on

TEST(VimSyntax, GivesEachPlaceItsGroup) {
  REQUIRE_PROGRAM("vim", "vim");
  std::string dir = make_temp_dir("vim_syntax");
  std::string body = "syntax on\n";
  for (const SyntaxCase& c : syntax_cases) {
    std::string line = c.line;
    std::size_t mark = line.find("{}");
    ASSERT_NE(mark, std::string::npos) << c.line;
    line.erase(mark, 2);
    body += "enew!\nlet b:korvax_chip = " + vim_string(c.chip) + "\ncall setline(1, " + vim_string(line) +
            ")\nsetlocal syntax=korvax\ncall add(g:out, synIDattr(synID(1, " + std::to_string(mark + 1) +
            ", 1), 'name'))\n";
  }
  std::vector<std::string> groups = run_vim(dir, body);
  ASSERT_EQ(groups.size(), std::size(syntax_cases));
  for (std::size_t i = 0; i < groups.size(); ++i)
    EXPECT_EQ(groups[i], syntax_cases[i].group) << syntax_cases[i].chip << ": " << syntax_cases[i].line;
}

// Other assemblers use these extensions too: korvax claims them only when
// asked, and then also loads its syntax and its compiler plugin.
TEST(VimFiletype, DetectionIsOptIn) {
  REQUIRE_PROGRAM("vim", "vim");
  std::string dir = make_temp_dir("vim_filetype");
  const char* extensions[] = {"asm", "inc", "a51"};
  std::string body = "filetype plugin on\nsyntax on\n";
  for (const char* opt_in : {"0", "1"}) {
    body += std::string("let g:korvax_filetype_detect = ") + opt_in + "\n";
    for (const char* extension : extensions)
      body += std::string("enew!\nedit! prog_") + opt_in + "." + extension +
              "\ncall add(g:out, &filetype . ' ' . get(b:, 'current_syntax', '') . ' ' . get(b:, "
              "'current_compiler', ''))\n";
  }
  // A modeline claims one file without the opt-in (modelines are off for
  // root unless asked for).
  write_file(dir + "/modeline.asm", "        nop\n; vim: ft=korvax\n");
  body +=
      "let g:korvax_filetype_detect = 0\nset modeline\nenew!\nedit! modeline.asm\n"
      "call add(g:out, &filetype . ' ' . get(b:, 'current_syntax', '') . ' ' . get(b:, 'current_compiler', ''))\n";
  std::vector<std::string> answers = run_vim(dir, body);
  ASSERT_EQ(answers.size(), 2 * std::size(extensions) + 1);
  EXPECT_EQ(answers.back(), "korvax korvax korvax");
  for (std::size_t i = 0; i < std::size(extensions); ++i) {
    EXPECT_EQ(answers[i].find("korvax"), std::string::npos) << extensions[i] << ": " << answers[i];
    EXPECT_EQ(answers[i + std::size(extensions)], "korvax korvax korvax") << extensions[i];
  }
}

// One quickfix entry as "file|line|text"; further messages of a statement
// follow its first on lines of their own.
std::string quickfix_dump() {
  return "for e in getqflist()\n"
         "  if e.valid\n    call add(g:out, bufname(e.bufnr) . '|' . e.lnum . '|' . substitute(e.text, '\\n', '/', "
         "'g'))\n  endif\nendfor\n";
}

// What an error file says, read independently: a head line "FILE \t LINE \t
// LINE MESSAGE" and the further messages of its statement after it.
std::vector<std::string> entries_of(const std::string& error_file) {
  std::vector<std::string> entries;
  std::vector<std::string> lines = lines_of(error_file);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::size_t tab = line.find(" \t");
    if (tab == std::string::npos) {
      entries.back() += "/" + line;
      continue;
    }
    std::istringstream rest(line.substr(tab + 2));
    std::string own_line, reading_line, message;
    rest >> own_line >> reading_line;
    std::getline(rest >> std::ws, message);
    entries.push_back(line.substr(0, tab) + "|" + own_line + "|" + message);
  }
  return entries;
}

TEST(VimCompiler, ErrorfileFillsTheQuickfixListFromEveryGoldenErrorFile) {
  REQUIRE_PROGRAM("vim", "vim");
  std::vector<std::filesystem::path> error_files;
  for (const auto& file : std::filesystem::recursive_directory_iterator(std::string(KORVAX_TESTS_DIR) + "/golden"))
    if (file.path().filename().string().rfind("expected", 0) == 0 && file.path().extension() == ".err")
      error_files.push_back(file.path());
  std::sort(error_files.begin(), error_files.end());
  ASSERT_FALSE(error_files.empty());
  std::string dir = make_temp_dir("vim_errorformat");
  std::string body = "compiler korvax\n";
  for (const auto& path : error_files)
    body += "cgetfile " + path.string() + "\ncall add(g:out, '== " + path.string() + "')\n" + quickfix_dump();
  std::vector<std::string> answers = run_vim(dir, body);

  std::vector<std::string> expected;
  for (const auto& path : error_files) {
    expected.push_back("== " + path.string());
    for (const std::string& entry : entries_of(read_file(path.string()))) expected.push_back(entry);
  }
  EXPECT_EQ(answers, expected);

  // The cases that matter spelled out: an included file's entry, and two
  // messages of one statement.
  auto has = [&](const std::string& entry) {
    return std::find(answers.begin(), answers.end(), entry) != answers.end();
  };
  EXPECT_TRUE(has("part.inc|2|Operand Expected"));
  EXPECT_TRUE(has("source.asm|3|Duplicate Label/Illegal Label"));
  EXPECT_TRUE(has("level3.inc|3|Illegal Operand"));
}

TEST(VimCompiler, MakeAssemblesTheBufferAndListsItsErrors) {
  REQUIRE_PROGRAM("vim", "vim");
  std::string dir = make_temp_dir("vim_make");
  write_file(dir + "/prog.asm",
             "        org 0\nstart:  mov a,#1\n        add a,@r2\n#include part.inc\n        sjmp start\n");
  write_file(dir + "/part.inc", "        nop\n        mov\n");
  std::string bin = std::filesystem::path(KORVAX_BINARY).parent_path().string();
  std::string path = bin + ":" + std::getenv("PATH");
  std::vector<std::string> answers = run_vim(
      dir, "let $PATH = " + vim_string(path) + "\nedit prog.asm\ncompiler korvax\nsilent make\n" + quickfix_dump());
  EXPECT_EQ(answers, (std::vector<std::string>{"prog.asm|3|Illegal Operand", "part.inc|2|Operand Expected"}));
  EXPECT_TRUE(std::filesystem::exists(dir + "/prog.err"));
}

// A project: korvax.options names a main file with dots in its name in a
// subfolder, with a chip option; :make in another buffer of the project
// assembles that main file in its folder and reads a.err, not a.b.err.
TEST(VimCompiler, MakeAssemblesTheProjectsMainFileWithItsOptions) {
  REQUIRE_PROGRAM("vim", "vim");
  std::string dir = make_temp_dir("vim_make_project");
  std::filesystem::create_directories(dir + "/src");
  write_file(dir + "/korvax.options", "-80537 ; the board\nsrc/fw.v2.asm\n");
  // wdtrel is an 80C537 name: no message unless the chip option is lost.
  write_file(dir + "/src/fw.v2.asm", "        mov a,wdtrel\n#include part.inc\n        mov\n");
  write_file(dir + "/src/part.inc", "        nop\n        add a,@r2\n");
  write_file(dir + "/src/other.asm", "x:      nop\n");
  write_file(dir + "/src/fw.v2.err", "1 error(s) encountered\n\nfw.v2.asm \t     9 \t     9 stale file\n");
  std::string bin = std::filesystem::path(KORVAX_BINARY).parent_path().string();
  std::string path = bin + ":" + std::getenv("PATH");
  std::vector<std::string> answers =
      run_vim(dir, "let $PATH = " + vim_string(path) +
                       "\nedit src/other.asm\ncompiler korvax\nsilent make\n"
                       "for e in getqflist()\n  if e.valid\n    call add(g:out, fnamemodify(bufname(e.bufnr), ':p') . "
                       "'|' . e.lnum . '|' . e.text)\n  endif\nendfor\n");
  EXPECT_EQ(answers, (std::vector<std::string>{dir + "/src/part.inc|2|Illegal Operand",
                                               dir + "/src/fw.v2.asm|3|Operand Expected"}));
  EXPECT_TRUE(std::filesystem::exists(dir + "/src/fw.err"));
}

// The README's Vim section followed literally on a fresh HOME: its shell
// block run in the source tree, its vimrc lines in ~/.vimrc, and Vim started
// as a user starts it, with Debian's system vimrc (nomodeline). A .asm file
// then gets the korvax filetype and syntax, and :make its errors.
TEST(VimReadme, SetUpAsWrittenGivesFiletypeSyntaxAndMake) {
  REQUIRE_PROGRAM("vim", "vim");
  std::string readme = read_file(std::string(KORVAX_SOURCE_DIR) + "/README.md");
  std::size_t section = readme.find("\n### Vim\n");
  ASSERT_NE(section, std::string::npos);
  auto block = [&](const std::string& fence) {
    std::size_t start = readme.find("```" + fence + "\n", section);
    std::size_t end = readme.find("```\n", start + fence.size() + 4);
    EXPECT_LT(start, readme.find("\n### ", section + 1)) << fence << " block outside the Vim section";
    return readme.substr(start + fence.size() + 4, end - start - fence.size() - 4);
  };
  std::string dir = make_temp_dir("vim_readme");
  std::string home = dir + "/home";
  std::filesystem::create_directories(home);
  std::vector<std::string> user = {"-u", "VIMINIT", "-u", "MYVIMRC", "-u", "XDG_CONFIG_HOME", "HOME=" + home};
  auto with_user = [&](std::vector<std::string> words) {
    words.insert(words.begin(), user.begin(), user.end());
    return words;
  };
  RunResult setup = run_program(KORVAX_SOURCE_DIR, "env", with_user({"sh", "-euc", block("sh")}));
  ASSERT_EQ(setup.status, 0) << setup.output << setup.errors;
  write_file(home + "/.vimrc", block("vim"));

  std::string project = dir + "/project";
  std::filesystem::create_directories(project);
  write_file(project + "/prog.asm", "start:  mov a,#1\n        mov\n        sjmp start\n");
  std::string bin = std::filesystem::path(KORVAX_BINARY).parent_path().string();
  write_file(project + "/check.vim",
             "let $PATH = " + vim_string(bin + ":" + std::getenv("PATH")) +
                 "\nsilent make\n"
                 "let g:out = [&filetype, get(b:, 'current_syntax', ''), synIDattr(synID(1, 9, 1), 'name'), &modeline]\n"
                 "for e in getqflist()\n  if e.valid\n    call add(g:out, bufname(e.bufnr) . '|' . e.lnum . '|' . e.text)\n"
                 "  endif\nendfor\ncall writefile(g:out, 'vim.out')\nqall!\n");
  RunResult run = run_program(project, "env",
                              with_user({"vim", "--not-a-term", "-X", "-n", "-i", "NONE", "-c", "source check.vim",
                                         "prog.asm"}));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(lines_of(read_file(project + "/vim.out")),
            (std::vector<std::string>{"korvax", "korvax", "korvaxMnemonic", "0", "prog.asm|2|Operand Expected"}));
}

}  // namespace
