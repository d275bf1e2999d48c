// The whole-file answers that keep their lines' pieces across edits give,
// after any run of edits and with any assembly behind them, the text that an
// answer written afresh from every line gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lsp/assembly.h"
#include "lsp/diagnostics.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "support/test_support.h"

namespace {

using lsp::Json;

lsp::AssemblyResult assembled(const std::string& dir, const std::string& text) {
  lsp::AssemblyInput input;
  input.main_path = dir + "/source.asm";
  input.buffers[input.main_path] = text;
  lsp::AssemblyResult result = lsp::assemble(input);
  EXPECT_TRUE(result.completed);
  return result;
}

TEST(LinePieces, KeptAnswersAfterEditsAreThoseWrittenAfresh) {
  // Lines of every kind the answers tell apart: labels and EQU names that the
  // assemblies below hold or not, strings, comments, characters of two and
  // four bytes, tabs, a control, a line the formatter leaves alone.
  const std::vector<std::string> pool = {
      "start:  mov a,#12h   ; one", "", "\tsetb\tacc.1", "#include defs.inc", "table: db 'a;b',2,\"x\\\"y\"",
      "loop:   djnz r0,loop", "limit   equ 300", "  mov c,p1", "   ; only a comment", "mov dptr,#limit",
      "caf\xC3\xA9:  nop ; \xF0\x9D\x84\x9E", "other equ limit+1", "LOOP2: sjmp start", "        ret",
      "again:  cjne a,#3,again", std::string(260, 'x'), "   sub_1:", "\tlcall sub_1\t;call"};
  std::string dir = make_temp_dir("korvax-lsp-pieces");
  // Programs with other symbols, the same symbols at other values, and none at all.
  std::vector<lsp::AssemblyResult> results;
  results.push_back(assembled(dir, "        nop\nstart:  nop\nloop:   nop\nlimit   equ 300\nsub_1:  ret\n"));
  results.push_back(assembled(dir, "        nop\n  nop\nstart:  nop\nloop:   nop\nlimit   equ 'a'\nsub_1:  ret\n"));
  results.push_back(assembled(dir, "start:  sjmp start\n        nop\nloop:   nop\nlimit   equ 20\nother   equ 5\n"
                                   "again:  nop\ncaf\xC3\xA9:  ret\n"));
  std::filesystem::remove_all(dir);

  unsigned seed = 7;
  auto next = [&seed](std::size_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 16) % below);
  };
  auto some_lines = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += pool[next(pool.size())] + (next(4) == 0 ? "\r\n" : "\n");
    return text;
  };
  auto position = [&](const lsp::Document& document) {
    std::size_t line = next(document.lines.line_count() + 1);
    std::size_t character = line < document.lines.line_count() ? next(12) : 0;
    return Json{{"line", line}, {"character", character}};
  };

  const std::string uri = "file:///work/source.asm";
  const std::string path = "/work/source.asm";
  lsp::DocumentStore store;
  store.open(uri, some_lines(30), 1);
  lsp::KeptAnswers kept;
  const lsp::AssemblyResult* result = nullptr;
  std::shared_ptr<const lsp::TextFacts> facts;
  auto base = [&]() {
    lsp::Program program;
    program.result = result;
    program.text = [&](const std::string& file) { return file == path ? &store.find(uri)->text : nullptr; };
    return program;
  };
  lsp::Program kept_program = base();
  kept_program.lines = [&](const std::string&) { return &store.find(uri)->lines; };
  kept_program.facts = [&](const std::string&) { return facts.get(); };
  kept_program.document = [&](const std::string&) { return store.find(uri); };
  kept_program.kept = [&](const std::string&) { return &kept; };

  for (int step = 0; step < 400; ++step) {
    // A run of edits, now and then longer than the document's log of them,
    // or none and only another assembly.
    std::size_t edits = next(10) == 0 ? 70 : next(4);
    for (std::size_t edit = 0; edit < edits; ++edit) {
      Json changes = Json::array();
      // The positions of each change count in the text the ones before it left.
      lsp::DocumentStore scratch;
      scratch.open(uri, store.find(uri)->text, 0);
      for (std::size_t count = 1 + next(2) * next(3); count > 0; --count) {
        if (!changes.empty()) {
          ASSERT_TRUE(scratch.change(uri, Json::array({changes.back()}), 0));
        }
        const lsp::Document& document = *scratch.find(uri);
        std::string text = next(3) == 0 ? some_lines(next(3)) : std::string(next(2) ? "x" : "\n");
        if (next(25) == 0) {
          changes.push_back({{"text", some_lines(20 + next(20))}});
          continue;
        }
        Json start = position(document);
        Json end = next(2) ? start : position(document);
        if (end["line"] < start["line"] || (end["line"] == start["line"] && end["character"] < start["character"]))
          std::swap(start, end);
        changes.push_back({{"range", {{"start", start}, {"end", end}}}, {"text", text}});
      }
      ASSERT_TRUE(store.change(uri, changes, step + 2));
    }
    result = next(5) == 0 ? nullptr : &results[next(results.size())];
    facts = lsp::read_text_facts(store.find(uri)->text);
    kept_program.result = result;
    lsp::Program fresh = base();
    SCOPED_TRACE("step " + std::to_string(step));
    for (int ask = 0; ask < 2; ++ask) {
      ASSERT_EQ(*lsp::semantic_tokens_text(kept_program, path), *lsp::semantic_tokens_text(fresh, path));
      ASSERT_EQ(*lsp::document_symbols_text(kept_program, path), *lsp::document_symbols_text(fresh, path));
      ASSERT_EQ(*lsp::formatting_text(kept_program, path, 0, static_cast<std::size_t>(-1)),
                *lsp::formatting_text(fresh, path, 0, static_cast<std::size_t>(-1)));
    }
  }
}

}  // namespace
