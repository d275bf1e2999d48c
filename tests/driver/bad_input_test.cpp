// Bad input of every kind, through the whole program: each gets its message
// and exit status, never a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

struct BadInput {
  const char* name;
  std::function<void(const std::string& dir)> prepare;  // writes the files into dir
  std::vector<std::string> args;
  int status;           // -1: any ordinary exit
  std::string console;  // a text the console must hold
};

void source(const std::string& dir, const std::string& text) { write_file(dir + "/s.asm", text); }

// `count` lines, each defining the label l0, l1, ...
std::string labels_source(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "l" + std::to_string(i) + ":\n";
  return text;
}

// A relative path of about 1,000 characters, twenty folders deep.
std::string deep_folder() {
  std::string path;
  for (int i = 0; i < 20; ++i)
    path += (i ? "/" : "") + std::string("folder_") + std::to_string(i) + std::string(40, 'f');
  return path;
}

TEST(BadInput, EveryKindGetsItsMessageAndStatus) {
  const std::string deep = deep_folder();
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 256);
  // clang-format off
  const BadInput cases[] = {
      {"binary file", [&](const std::string& d) { source(d, binary); }, {"s.asm", "-l", "-o", "-e"}, -1, "errors found"},
      {"NUL bytes", [](const std::string& d) { source(d, std::string("\tnop\0\0junk\n\0\n\tnop\n", 18)); },
       {"s.asm", "-o"}, 0, "no errors found"},
      {"100,000-character line", [](const std::string& d) { source(d, "\tnop " + std::string(100000, 'x') + "\n"); },
       {"s.asm", "-lx", "-o"}, -1, "errors found"},
      {"70,000-line source",
       [](const std::string& d) { source(d, repeat("\tnop\n", 69999) + "\tsjmp $$$\n"); }, {"s.asm", "-o", "-e"}, 1,
       "70000 lines of source code read"},
      {"17 nested includes",
       [](const std::string& d) {
         source(d, "#include i1.inc\n");
         for (int i = 1; i <= 17; ++i) write_file(d + "/i" + std::to_string(i) + ".inc", "#include i" + std::to_string(i + 1) + ".inc\n");
       },
       {"s.asm", "-o"}, 2, "2 errors found"},
      {"file that includes itself", [](const std::string& d) { source(d, "#include s.asm\n"); }, {"s.asm"}, 1,
       "attempt to re-open s.asm"},
      {"file that includes the main file",
       [](const std::string& d) {
         source(d, "#include inner.inc\n");
         write_file(d + "/inner.inc", "\tnop\n#include s.asm\n");
       },
       {"s.asm"}, 1, "attempt to re-open s.asm"},
      {"include of a folder", [](const std::string& d) { source(d, "#include sub\n"); fs::create_directory(d + "/sub"); },
       {"s.asm", "-o"}, 2, "Illegal Operand"},
      {"missing source", [](const std::string&) {}, {"nothing.asm"}, 1, "Unable to Open File: nothing.asm"},
      // Names are refused only past the system's own limit.
      {"name past the system's limit", [](const std::string&) {}, {std::string(PATH_MAX, 'p')}, 1,
       "File name too long: pppp"},
      {"1,000-character path",
       [&](const std::string& d) {
         fs::create_directories(d + "/" + deep);
         write_file(d + "/" + deep + "/s.asm", "\tinc a\n\tadd a,@r2\n");
       },
       {deep + "/s", "-l", "-e", "-m"}, 1, "writing file " + deep + "/s.lst to disk"},
      {"empty source", [](const std::string& d) { source(d, ""); }, {"s.asm", "-d", "-o"}, 0, "Warning : no code generated"},
      // The object file's name leads into a folder that does not exist, which
      // no user, root included, can create a file in.
      {"output that cannot be created",
       [](const std::string& d) {
         source(d, "\tnop\n");
         fs::create_symlink("missing-folder/s.obj", d + "/s.obj");
       },
       {"s.asm", "-l", "-o", "-e"}, 1, "Unable to Open File: s.obj"},
      {"EQU cycle", [](const std::string& d) { source(d, "a equ b\nb equ a+1\nself equ self\n\tmov a,#a\n\tdb self\n"); },
       {"s.asm", "-o"}, 2, "2 errors found"},
      // A line holds at most 255 characters, so deeper nesting comes through
      // EQU texts, which count as groups.
      {"120 nested parentheses",
       [](const std::string& d) { source(d, "\tmov a,#" + std::string(120, '(') + "1" + std::string(120, ')') + "\n"); },
       {"s.asm", "-o"}, 1, "1 errors found"},
      {"200 nested parentheses through EQU names",
       [](const std::string& d) {
         std::string text = "e0 equ (1)\n";
         for (int i = 1; i < 200; ++i) text += "e" + std::to_string(i) + " equ (e" + std::to_string(i - 1) + ")\n";
         source(d, text + "\tmov a,#e199\n\tmov a,#e20\n");
       },
       {"s.asm", "-o"}, 1, "1 errors found"},
      {"db of 126 items", [](const std::string& d) { source(d, "\tdb 1" + repeat(",1", 125) + "\n"); }, {"s.asm", "-o"}, 0,
       "no errors found"},
      {"300 errors", [](const std::string& d) { source(d, repeat("x bogus a\n", 300)); }, {"s.asm"}, 255,
       "300 errors found"},
      // A symbol table holds 65535 names; the next one ends pass 1.
      {"65535 labels", [](const std::string& d) { source(d, labels_source(65535)); }, {"s.asm"}, 0, "no errors found"},
      {"65536 labels", [](const std::string& d) { source(d, labels_source(65536)); }, {"s.asm", "-o"}, 1,
       "pass 1\nError: hash table full\nProgram terminates\nPress Any Key to Continue\n"},
  };
  // clang-format on
  for (const BadInput& c : cases) {
    std::string dir = make_temp_dir("korvax-bad");
    c.prepare(dir);
    RunResult run = run_program(dir, KORVAX_BINARY, c.args);
    if (c.status >= 0) {
      EXPECT_EQ(run.status, c.status) << c.name;
    } else {
      EXPECT_GE(run.status, 0) << c.name << " ended by signal " << -run.status;
    }
    EXPECT_NE(run.output.find(c.console), std::string::npos) << c.name << "\n" << run.output.substr(0, 2000);
    EXPECT_EQ(run.errors, "") << c.name;
    fs::remove_all(dir);
  }
}

}  // namespace
