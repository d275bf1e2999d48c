// The server's findings on real assemblies: the detail after each category,
// a duplicate at both definitions, an included file's messages on its
// #include line, and the warnings korvax does not count.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "lsp/assembly.h"
#include "lsp/diagnostics.h"
#include "support/test_support.h"

namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> files;  // source.asm is the main file
  std::vector<std::string> messages;         // "file:line: text", "warning " in front of a warning
};

std::vector<std::string> findings(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) write_file(dir + "/" + name, text);
  lsp::AssemblyInput input;
  input.main_path = dir + "/source.asm";
  lsp::AssemblyResult result = lsp::assemble(input);
  EXPECT_TRUE(result.completed);
  std::map<std::string, std::string> texts;
  for (const auto& [name, text] : files) texts[dir + "/" + name] = text;
  lsp::RunText text = [&](const std::string& path) -> const std::string* {
    auto found = texts.find(path);
    return found == texts.end() ? nullptr : &found->second;
  };
  // Also in the server's two steps, the first on the early part of the
  // result, and afresh after a first step on symbols and files that the
  // whole result does not have.
  lsp::AssemblyResult stepped = result;
  lsp::AssemblyResult refound = result;
  lsp::AssemblyResult early;
  early.chip = result.chip;
  early.case_sensitive = result.case_sensitive;
  early.files = result.files;
  early.symbols = result.symbols;
  lsp::add_findings(result, input.main_path, text);
  lsp::FindingsInProgress(early, input.main_path, text, nullptr).finish(stepped);
  lsp::FindingsInProgress(lsp::AssemblyResult(), input.main_path, text, nullptr).finish(refound);
  auto lines_of = [](const lsp::AssemblyResult& run) {
    std::vector<std::string> found;
    for (const lsp::Message& message : run.messages)
      found.push_back(std::string(message.warning ? "warning " : "") +
                      std::filesystem::path(message.path).filename().string() + ":" +
                      std::to_string(message.line) + ": " + message.text);
    return found;
  };
  std::vector<std::string> found = lines_of(result);
  EXPECT_EQ(lines_of(stepped), found) << "in two steps";
  EXPECT_EQ(lines_of(refound), found) << "afresh after a first step that does not fit";
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Findings, DetailDuplicatesIncludeLinesAndWarnings) {
  // clang-format off
  const Case cases[] = {
      {"the unknown name, and a name of another chip",
       {{"source.asm", "        ljmp nowhere\n        mov a,wdtrel\n"}},
       {"source.asm:1: Unresolved Operand(s): unknown nowhere",
        "source.asm:2: Unresolved Operand(s): unknown wdtrel (a name of the 80C537, not of the 8031/8032)"}},
      {"the value that does not fit a byte",
       {{"source.asm", "big     equ  1234h\nwide    equ  300\n        mov a,#big\n        mov r0,#wide\n"
                       "        mov dptr,#big\n        mov a,#300\n"}},
       {"source.asm:3: Unresolved Operand(s): #big is 1234h, more than a byte",
        "source.asm:4: Unresolved Operand(s): #wide is 012Ch, more than a byte",
        "source.asm:6: Unresolved Operand(s): #300 is 012Ch, more than a byte",
        "warning source.asm:2: EQU Never Fits: wide is 012Ch, and every use of it takes a byte"}},
      {"the distance of a branch out of reach",
       {{"source.asm", "start:  sjmp far\n        org 200h\nfar:    sjmp start\n"}},
       {"source.asm:1: Attempt to Branch Out of Bounds: far is 510 bytes ahead, a relative branch reaches 128 back and 127 ahead",
        "source.asm:3: Attempt to Branch Out of Bounds: start is 514 bytes back, a relative branch reaches 128 back and 127 ahead"}},
      {"a duplicate label at both definitions, korvax naming neither line",
       {{"source.asm", "twice:  nop\n        sjmp twice\ntwice:  nop\n"}},
       {"source.asm:1: Duplicate Label: twice, also defined at source.asm:3",
        "source.asm:3: Duplicate Label: twice, also defined at source.asm:1"}},
      {"a duplicate EQU name in an included file",
       {{"source.asm", "limit   equ  1\n#include defs.inc\n        mov a,#limit\n"}, {"defs.inc", "limit   equ  2\n"}},
       {"defs.inc:1: Duplicate Label: limit, also defined at source.asm:1",
        "source.asm:1: Duplicate Label: limit, also defined at defs.inc:1",
        "source.asm:2: in defs.inc:1: Duplicate Label: limit, also defined at source.asm:1"}},
      {"an error two includes deep, on each #include line up to the main file",
       {{"source.asm", "        nop\n#include outer.inc\n"}, {"outer.inc", "#include inner.inc\n"},
        {"inner.inc", "        nop\n        mov\n"}},
       {"inner.inc:2: Operand Expected", "outer.inc:1: in inner.inc:2: Operand Expected",
        "source.asm:2: in inner.inc:2: Operand Expected"}},
      {"a byte register where a bit goes, and where it is right",
       {{"source.asm", "        setb p1\n        jb acc,nowhere\n        mov c,b\n        mov a,p1\n        setb p1.0\n        clr a\n"
                       "        anl c,/p1\n        orl a,p1\n        mov b,c\n"}},
       {"source.asm:2: Unresolved Operand(s): unknown nowhere",
        "warning source.asm:1: Byte Register As Bit: p1 is a byte register; as a bit address it is 90h",
        "warning source.asm:2: Byte Register As Bit: acc is a byte register; as a bit address it is E0h",
        "warning source.asm:3: Byte Register As Bit: b is a byte register; as a bit address it is F0h",
        "warning source.asm:7: Byte Register As Bit: p1 is a byte register; as a bit address it is 90h",
        "warning source.asm:9: Byte Register As Bit: b is a byte register; as a bit address it is F0h"}},
      {"code over code of an earlier org, and code past FFFFh",
       {{"source.asm", "        org 10h\n        ljmp 0\n        org 11h\n        nop\n        org 0FFFEh\n        ljmp 0\n"}},
       {"warning source.asm:4: Overlapping Code: 0011h already holds the code of source.asm:2",
        "warning source.asm:6: Code Wraps: the bytes from FFFEh run past FFFFh to 0000h"}},
      {"a label never used, and labels used in code and in an EQU text",
       {{"source.asm", "first:  nop\nsecond: nop\nthird:  sjmp second\nafter   equ  third+2\n        mov a,#after\n"}},
       {"warning source.asm:1: Unused Label: first is never used"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = make_temp_dir("korvax-lsp-findings");
    std::vector<std::string> expected = c.messages;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(findings(dir, c.files), expected);
    std::filesystem::remove_all(dir);
  }
}

// The facts of an edited text, read with those of the text before it, are
// those of the edited text read whole: the lines kept at the start and end
// stand at their new places, the ones between are read again.
TEST(Findings, LineFactsAfterAnEditAreThoseOfTheWholeText) {
  const char* lines[] = {"start:  mov a,#12h   ; one", "", "        setb acc.1", "#include defs.inc",
                         "table:  db 1,2,3", "loop:   djnz r0,loop", "limit   equ 300", "        mov c,p1",
                         "   ; only a comment", "        mov dptr,#limit"};
  constexpr std::size_t LINES = sizeof lines / sizeof *lines;
  unsigned seed = 11;
  auto next = [&seed](std::size_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 16) % below);
  };
  auto text_of = [](const std::vector<std::string>& picked) {
    std::string text;
    for (const std::string& line : picked) text += line + (line.size() % 3 == 0 ? "\r\n" : "\n");
    return text;
  };
  std::vector<std::string> picked;
  for (int i = 0; i < 40; ++i) picked.push_back(lines[next(LINES)]);
  std::shared_ptr<const lsp::TextFacts> facts = lsp::read_text_facts(text_of(picked));
  for (int step = 0; step < 300; ++step) {
    std::size_t at = next(picked.size() + 1);
    switch (next(3)) {
      case 0: picked.insert(picked.begin() + static_cast<std::ptrdiff_t>(at), lines[next(LINES)]); break;
      case 1: if (at < picked.size()) picked.erase(picked.begin() + static_cast<std::ptrdiff_t>(at)); break;
      default: if (at < picked.size()) picked[at] = lines[next(LINES)]; break;
    }
    std::string text = text_of(picked);
    facts = lsp::read_text_facts(text, facts.get());
    std::shared_ptr<const lsp::TextFacts> whole = lsp::read_text_facts(text);
    ASSERT_EQ(facts->lines.size(), whole->lines.size()) << "step " << step;
    for (std::size_t i = 0; i < whole->lines.size(); ++i) {
      const lsp::LineFacts& a = facts->lines[i];
      const lsp::LineFacts& b = whole->lines[i];
      SCOPED_TRACE("step " + std::to_string(step) + ", line " + std::to_string(b.number));
      ASSERT_EQ(std::make_tuple(a.number, a.start, a.length, a.hash, a.definition.start, a.definition.end,
                                a.operands_from, a.keyword, a.mnemonic, a.defines, a.equate, a.takes_byte,
                                a.bit_words, a.include >= 0, a.words_end - a.words_begin),
                std::make_tuple(b.number, b.start, b.length, b.hash, b.definition.start, b.definition.end,
                                b.operands_from, b.keyword, b.mnemonic, b.defines, b.equate, b.takes_byte,
                                b.bit_words, b.include >= 0, b.words_end - b.words_begin));
      if (a.include >= 0) {
        ASSERT_EQ(facts->includes[static_cast<std::size_t>(a.include)],
                  whole->includes[static_cast<std::size_t>(b.include)]);
      }
      for (std::uint32_t w = 0; w < a.words_end - a.words_begin + a.bit_words; ++w) {
        ASSERT_EQ(facts->words[a.words_begin + w].start, whole->words[b.words_begin + w].start);
        ASSERT_EQ(facts->words[a.words_begin + w].end, whole->words[b.words_begin + w].end);
      }
    }
  }
}

}  // namespace
