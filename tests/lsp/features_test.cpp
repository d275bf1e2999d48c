// The requests on real assemblies: formatting keeps every golden source's
// object file and messages, rename refuses what would break the program,
// completion offers what the place takes, hover reads numbers, includes and
// data lines and skips quotes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lsp/assembly.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lsp::Json;

// A program in a scratch folder, assembled, with its texts for the features.
using Files = std::map<std::string, std::string>;

class Workspace {
 public:
  explicit Workspace(const std::map<std::string, std::string>& files, std::vector<std::string> options = {})
      : dir_(make_temp_dir("korvax-lsp-features")) {
    for (const auto& [name, text] : files) texts_[dir_ + "/" + name] = text;
    lsp::AssemblyInput input;
    input.main_path = dir_ + "/source.asm";
    input.buffers = texts_;
    input.options = std::move(options);
    result_ = lsp::assemble(input);
    EXPECT_TRUE(result_.completed);
  }
  ~Workspace() { fs::remove_all(dir_); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  [[nodiscard]] lsp::Program program() const {
    lsp::Program program;
    program.result = &result_;
    program.text = [this](const std::string& path) -> const std::string* {
      auto found = texts_.find(path);
      return found == texts_.end() ? nullptr : &found->second;
    };
    return program;
  }
  // Line and column count from 1, as an editor shows them.
  [[nodiscard]] lsp::Position at(const std::string& name, std::size_t line, std::size_t column) const {
    return {dir_ + "/" + name, line - 1, column - 1};
  }
  [[nodiscard]] const lsp::AssemblyResult& result() const { return result_; }

 private:
  std::string dir_;
  std::map<std::string, std::string> texts_;
  lsp::AssemblyResult result_;
};

std::string apply_edits(const std::string& text, const Json& edits) {
  lsp::LineIndex index(text);
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::string result = text;
  // Back to front, so that the earlier offsets hold.
  std::vector<Json> sorted(edits.begin(), edits.end());
  std::sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
    return a["range"]["start"]["line"].get<int>() > b["range"]["start"]["line"].get<int>();
  });
  for (const Json& edit : sorted) {
    auto offset = [&](const Json& position) {
      return lsp::offset_of(text, index, position["line"].get<std::size_t>(), position["character"].get<std::size_t>());
    };
    std::size_t start = offset(edit["range"]["start"]);
    result.replace(start, offset(edit["range"]["end"]) - start, edit["newText"].get<std::string>());
  }
  return result;
}

std::string messages_of(const lsp::AssemblyResult& result) {
  std::string text;
  for (const lsp::Message& message : result.messages)
    text += fs::path(message.path).filename().string() + ":" + std::to_string(message.line) + ": " + message.text + "\n";
  return text;
}

// Every golden source and the files beside it, formatted, assemble to the
// same object image with the same messages at the same lines.
TEST(Formatting, KeepsTheObjectFileOfEveryGoldenSource) {
  std::size_t formatted = 0;
  for (const auto& fixture : fs::directory_iterator(std::string(KORVAX_TESTS_DIR) + "/golden")) {
    if (!fs::exists(fixture.path() / "source.asm")) continue;
    std::map<std::string, std::string> files;
    for (const auto& file : fs::directory_iterator(fixture.path())) {
      std::string name = file.path().filename().string();
      std::string extension = file.path().extension().string();
      if (file.is_regular_file() && (extension == ".asm" || extension == ".inc")) files[name] = read_file(file.path());
    }
    // The chip and case words of the fixture's command line.
    std::vector<std::string> options;
    if (fs::exists(fixture.path() / "args")) {
      std::istringstream words(read_file((fixture.path() / "args").string()));
      for (std::string word; words >> word;)
        if (word.size() > 1 && (word[0] == '-' || word[0] == '/') && (word[1] == '8' || word[1] == 'c'))
          options.push_back(word);
    }
    SCOPED_TRACE(fixture.path().filename().string());
    Workspace before(files, options);
    std::map<std::string, std::string> changed;
    for (const auto& [name, text] : files) {
      Json edits = lsp::formatting(before.program(), before.at(name, 1, 1).path, 0, static_cast<std::size_t>(-1));
      formatted += edits.size();
      changed[name] = apply_edits(text, edits);
    }
    Workspace after(changed, options);
    EXPECT_EQ(after.result().image, before.result().image);
    EXPECT_EQ(messages_of(after.result()), messages_of(before.result()));
  }
  EXPECT_GT(formatted, 100u) << "the formatter changed next to nothing";
}

TEST(Formatting, PutsTheFieldsInColumns) {
  Workspace workspace(Files{{"source.asm",
                        "start: mov a , #1 ;go\n  loop djnz r7,loop\ncount equ 5\n   ; note\n\tdb \"a;b\"\n"}});
  Json edits = lsp::formatting(workspace.program(), workspace.at("source.asm", 1, 1).path, 0, 99);
  std::string text = apply_edits("start: mov a , #1 ;go\n  loop djnz r7,loop\ncount equ 5\n   ; note\n\tdb \"a;b\"\n",
                                 edits);
  EXPECT_EQ(text,
            "start:  mov     a , #1          ;go\n"
            "loop    djnz    r7,loop\n"
            "count   equ     5\n"
            "   ; note\n"
            "\tdb \"a;b\"\n");  // a string the comment cuts
}

TEST(Rename, ChangesEveryUseAcrossIncludesAndRefusesWhatBreaksTheProgram) {
  Workspace workspace(Files{{"source.asm", "#include defs.inc\nmain:   mov a,#limit\n        sjmp main\n"},
                       {"defs.inc", "limit   equ  10\n"}});
  lsp::Program program = workspace.program();
  Json edit = lsp::rename(program, workspace.at("source.asm", 2, 17), "top");
  std::size_t edits = 0;
  for (const auto& [uri, list] : edit["changes"].items()) edits += list.size();
  EXPECT_EQ(edits, 2u);
  EXPECT_TRUE(edit["changes"].contains(lsp::path_to_uri(workspace.at("defs.inc", 1, 1).path)));
  EXPECT_EQ(edit["changes"][lsp::path_to_uri(workspace.at("source.asm", 1, 1).path)][0]["range"]["start"]["character"], 15);
  struct Refusal {
    const char* name;
    const char* why;
  };
  const Refusal refusals[] = {{"main", "already"}, {"mov", "word of the language"}, {"r3", "word of the language"},
                              {"acc", "SFR name"},  {"9lives", "no label"},          {"a-b", "no label"}};
  for (const Refusal& refusal : refusals) {
    try {
      (void)lsp::rename(program, workspace.at("source.asm", 2, 17), refusal.name);
      ADD_FAILURE() << refusal.name << " was accepted";
    } catch (const lsp::RequestError& error) {
      EXPECT_NE(std::string(error.what()).find(refusal.why), std::string::npos) << refusal.name << ": " << error.what();
    }
  }
  EXPECT_THROW((void)lsp::rename(program, workspace.at("source.asm", 2, 10), "x"), lsp::RequestError);  // on mov
}

TEST(Completion, OffersWhatThePlaceTakes) {
  Workspace workspace(Files{{"source.asm",
                        "#include defs.inc\nmain:   mov a,#\n        SETB T\n        sjmp \n        mo\n#in\n"},
                       {"defs.inc", "limit   equ  10\n"}});
  struct Case {
    std::size_t line, column;
    std::vector<std::string> has, lacks;
  };
  // clang-format off
  const Case cases[] = {
      {2, 16, {"limit", "main"}, {"mov", "acc", "#include"}},       // after #: the names with values
      {3, 15, {"TI", "TR0", "TF1"}, {"ti", "TMOD", "MOV", "c"}},    // a bit, in the case typed
      {4, 14, {"main", "limit"}, {"mov", "acc", "a"}},              // a jump's target
      {5, 11, {"mov", "movc", "movx"}, {"mo", "main"}},            // a mnemonic; the word typed is no label
      {6, 4, {"include"}, {"mov"}},                                 // a control
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    Json items = lsp::completion(workspace.program(), workspace.at("source.asm", c.line, c.column))["items"];
    std::vector<std::string> labels;
    for (const Json& item : items) labels.push_back(item["label"]);
    for (const std::string& label : c.has)
      EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    for (const std::string& label : c.lacks)
      EXPECT_EQ(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
  }
}

TEST(Hover, NumbersIncludesDataLinesAndNothingInQuotes) {
  Workspace workspace(Files{{"source.asm",
                        "#include defs.inc\n        mov a,#41h\ntable:  db 1,2,\"AB\"\ntext:   db \"mov\" ; mov\n"
                        "        mov a,#'m'\n"},
                       {"defs.inc", "        nop\n"}});
  struct Case {
    std::size_t line, column;
    const char* has;  // empty: no hover
  };
  const Case cases[] = {
      {1, 12, "/defs.inc`"},                            // the include's path
      {2, 17, "41h = 65 = 01000001b = 'A'"},           // a number in every radix
      {3, 2, "0003h: 01 02 41 42  (4 bytes)"},         // a data line's bytes
      {4, 14, ""},                                     // a mnemonic in a string
      {4, 21, ""},                                     // a mnemonic in the comment
      {5, 17, ""},                                     // a character constant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " column " + std::to_string(c.column));
    Json hover = lsp::hover(workspace.program(), workspace.at("source.asm", c.line, c.column));
    if (*c.has == '\0') {
      EXPECT_TRUE(hover.is_null()) << hover.dump();
    } else {
      ASSERT_FALSE(hover.is_null());
      EXPECT_NE(hover["contents"]["value"].get<std::string>().find(c.has), std::string::npos) << hover.dump();
    }
  }
}

}  // namespace
