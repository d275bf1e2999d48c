#include "lsp/features.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "encoding/instruction_set.h"
#include "lexicon/keyword_lists.h"
#include "lexicon/sfr_tables.h"
#include "lexicon/text_helpers.h"
#include "lsp/documents.h"
#include "passes/dispatcher.h"

namespace lsp {

namespace {

constexpr const char* CHIP_NAMES[] = {"8031/8032", "80C535", "80C537"};
constexpr const char* KIND_NAMES[] = {"byte register", "bit", "interrupt vector"};  // by SfrKind
constexpr std::size_t MAX_COMPLETIONS = 1000;

// The protocol's kinds of completion items and symbols that the server uses.
enum CompletionKind : int {
  COMPLETION_FUNCTION = 3,
  COMPLETION_VARIABLE = 6,
  COMPLETION_KEYWORD = 14,
  COMPLETION_CONSTANT = 21
};
enum SymbolKind : int { SYMBOL_FUNCTION = 12, SYMBOL_CONSTANT = 14 };

bool is_label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = folded(c);
  return result;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char digits[2];
  for (std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text.append(digits, put_hex_byte(digits, byte));
  }
  return text;
}

const SfrTable& chip_table(const Program& program) {
  int chip = program.result ? program.result->chip : 0;
  return chip == 1 ? sfr_table_80535() : chip == 2 ? sfr_table_80537() : sfr_table_8032();
}

const char* chip_name(const Program& program) { return CHIP_NAMES[program.result ? program.result->chip : 0]; }

// The statement part of a line: everything before the first ";", as the
// dispatcher cuts it.
std::string_view code_part(std::string_view line) {
  std::size_t semicolon = line.find(';');
  return semicolon == std::string_view::npos ? line : line.substr(0, semicolon);
}

// The first word of a statement as the dispatcher finds it, and the word
// after it; empty when missing.
struct StatementWords {
  WordRange first;
  WordRange second;
};

WordRange next_word(std::string_view code, std::size_t from, const SeparatorSet& separators) {
  std::size_t start = from;
  while (start < code.size() && separators.has(code[start])) ++start;
  std::size_t end = start;
  while (end < code.size() && !separators.has(code[end])) ++end;
  return {start, end};
}

StatementWords statement_words(std::string_view line) {
  std::string_view code = code_part(line);
  StatementWords words;
  words.first = next_word(code, 0, FIRST_WORD_SEPARATORS);
  words.second =
      next_word(code, words.first.end < code.size() ? words.first.end + 1 : code.size(), AFTER_LABEL_SEPARATORS);
  return words;
}

std::string_view text_of(std::string_view line, WordRange range) {
  return line.substr(range.start, range.end - range.start);
}

bool is_keyword(std::string_view word) {
  std::string text(word);
  if (!text.empty() && text[0] == '#' && control_table.lookup(text.c_str() + 1) >= 0) return true;
  return mnemonic_table.lookup(text.c_str()) >= 0 || directive_table.lookup(text.c_str()) >= 0;
}

// The name a line defines: its first word when that is no keyword, with the
// kind of definition (an EQU name when "equ" follows).
struct Definition {
  WordRange name;
  bool equate = false;
};

std::optional<Definition> definition_on(std::string_view line) {
  StatementWords words = statement_words(line);
  std::string_view first = text_of(line, words.first);
  if (first.empty() || is_keyword(first)) return std::nullopt;
  Definition definition{words.first, false};
  std::string second(text_of(line, words.second));
  definition.equate = !second.empty() && directive_table.lookup(second.c_str()) == DIRECTIVE_EQU;
  return definition;
}

bool same_name(std::string_view word, const std::string& name, bool case_sensitive) {
  if (case_sensitive) return word == name;
  return word.size() == name.size() && folded(word) == folded(name);
}

const Symbol* find_symbol(const Program& program, std::string_view word) {
  if (!program.result || word.empty() || (word[0] >= '0' && word[0] <= '9')) return nullptr;
  // The evaluator tries EQU names before labels.
  const Symbol* label = nullptr;
  for (const Symbol& symbol : program.result->symbols) {
    if (!same_name(word, symbol.name, program.result->case_sensitive)) continue;
    if (!symbol.label) return &symbol;
    if (!label) label = &symbol;
  }
  return label;
}

// The words of a line that may be names: label-character runs outside the
// comment and outside character constants, not starting with a digit.
std::vector<WordRange> name_words(std::string_view line) {
  std::vector<WordRange> words;
  std::string_view code = code_part(line);
  std::size_t at = 0;
  while (at < code.size()) {
    if (code[at] == '\'') {
      std::size_t close = code.find('\'', at + 1);
      at = close == std::string_view::npos ? code.size() : close + 1;
      continue;
    }
    if (!is_label_character(code[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < code.size() && is_label_character(code[end])) ++end;
    if (!(code[at] >= '0' && code[at] <= '9')) words.push_back({at, end});
    at = end;
  }
  return words;
}

Json range_json(std::string_view line, std::size_t line_number, WordRange range) {
  return {{"start", {{"line", line_number}, {"character", utf16_column(line, range.start)}}},
          {"end", {{"line", line_number}, {"character", utf16_column(line, range.end)}}}};
}

// The files of the program, each once: the main file first, then the
// included ones in order of opening; the requested file when no assembly
// lists it.
std::vector<std::string> program_files(const Program& program, const std::string& requested) {
  std::vector<std::string> files;
  if (program.result) {
    for (const std::string& file : program.result->files)
      if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  if (std::find(files.begin(), files.end(), requested) == files.end()) files.push_back(requested);
  return files;
}

// Calls `visit(path, line text, line number, word range, definition?)` for
// every occurrence of `symbol` in the program's files.
template <typename Visit>
void for_each_occurrence(const Program& program, const std::string& requested, const Symbol& symbol, Visit visit) {
  for (const std::string& path : program_files(program, requested)) {
    const std::string* text = program.text(path);
    if (!text) continue;
    LineIndex index(*text);
    for (std::size_t line = 0; line < index.line_count(); ++line) {
      std::string_view content = index.line_text(*text, line);
      std::optional<Definition> defined = definition_on(content);
      for (WordRange word : name_words(content)) {
        if (!same_name(text_of(content, word), symbol.name, program.result->case_sensitive)) continue;
        bool is_definition = defined && defined->name.start == word.start && defined->equate == !symbol.label;
        visit(path, content, line, word, is_definition);
      }
    }
  }
}

struct WordAt {
  std::string line;
  WordRange range;
  std::string word;
};

std::optional<WordAt> word_under(const Program& program, const Position& at) {
  const std::string* text = program.text(at.path);
  if (!text) return std::nullopt;
  LineIndex index(*text);
  if (at.line >= index.line_count()) return std::nullopt;
  WordAt found;
  found.line = std::string(index.line_text(*text, at.line));
  std::size_t column = offset_of(*text, index, at.line, at.character) - index.line_start(at.line);
  found.range = word_at(found.line, column);
  if (found.range.start == found.range.end) return std::nullopt;
  found.word = found.line.substr(found.range.start, found.range.end - found.range.start);
  return found;
}

// The name in a word: "#limit" is the immediate value of the name limit.
std::string_view name_of(std::string_view word) { return !word.empty() && word[0] == '#' ? word.substr(1) : word; }

// The operand bytes behind the opcode, by operand word, in the order the
// encoders write them; words that the opcode itself holds have none.
struct OperandBytes {
  const char* word;
  const char* bytes;
};
// clang-format off
constexpr OperandBytes operand_bytes[] = {
    {"direct", "dir"},  {"#data", "data"},         {"#data16", "dataH dataL"}, {"bit", "bit"},
    {"/bit", "bit"},    {"rel", "rel"},            {"addr16", "addrH addrL"},  {"addr11", "addrL"},
};
// clang-format on

std::string code_bytes(const InstructionForm& form) {
  // mov direct,direct stores the source's address first.
  if (std::string_view(form.operands) == "direct,direct") return " src dest";
  std::string text;
  std::string_view operands = form.operands;
  while (!operands.empty()) {
    std::size_t comma = operands.find(',');
    std::string_view word = operands.substr(0, comma);
    for (const OperandBytes& row : operand_bytes)
      if (word == row.word) text += std::string(" ") + row.bytes;
    operands = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
  }
  return text;
}

// "add   A,Rn   28-2F   1 byte, 1 cycle" for each form of the mnemonic: the
// opcodes of the form (R0-R7, @R0/@R1, or the eight addr11 pages) and the
// operand bytes after them.
std::string mnemonic_forms(const std::string& mnemonic) {
  std::string text;
  for (const InstructionForm& form : instruction_forms) {
    if (mnemonic != form.mnemonic) continue;
    int count = opcodes_of_form(form);
    int step = opcode_step(form);
    std::string codes = hex(form.opcode, 2);
    codes.pop_back();
    for (int i = 1; i < count; ++i) {
      if (step == 1 && i < count - 1) continue;
      std::string next = hex(static_cast<unsigned>(form.opcode + i * step), 2);
      next.pop_back();
      codes += (step == 1 ? "-" : "/") + next;
    }
    codes += code_bytes(form);
    char line[200];
    std::snprintf(line, sizeof line, "%-5s %-14s %-28s %d byte%s, %d cycle%s\n", form.mnemonic, form.operands,
                  codes.c_str(), form.bytes, form.bytes == 1 ? "" : "s", form.cycles, form.cycles == 1 ? "" : "s");
    text += line;
  }
  return text;
}

std::string code_line_text(const Instruction& instruction) {
  std::string text = hex(instruction.address, 4) + ": " + hex_bytes(instruction.bytes);
  if (!instruction.bytes.empty()) {
    const InstructionForm* form = instruction_form(instruction.bytes[0]);
    if (form) {
      text += "  (" + std::string(form->mnemonic) + (form->operands[0] ? " " : "") + form->operands + ", " +
              std::to_string(form->cycles) + (form->cycles == 1 ? " cycle)" : " cycles)");
    }
  }
  return text;
}

std::string symbol_text(const Symbol& symbol) {
  if (symbol.label) return symbol.name + ": label, address " + hex(symbol.value, 4);
  std::string text = symbol.name + " equ " + symbol.text;
  return text + (symbol.has_value ? " = " + hex(symbol.value, 4) : " (no value)");
}

std::optional<std::string> sfr_text(const Program& program, const std::string& word) {
  const SfrTable& table = chip_table(program);
  std::int16_t position = table.lookup(word.c_str());
  if (position < 0) return std::nullopt;
  SfrKind kind = sfr_kind(table, position);
  unsigned value = table.values[position];
  std::string name = table.words[position];
  return name + ": " + KIND_NAMES[kind] + " " + hex(value, kind == SFR_VECTOR ? 4 : 2) + " (" + chip_name(program) +
         ")";
}

Json markdown(const std::string& text) { return {{"kind", "markdown"}, {"value", text}}; }

Json location(const Program& program, const std::string& path, std::string_view line, std::size_t number,
              WordRange range) {
  (void)program;
  return {{"uri", path_to_uri(path)}, {"range", range_json(line, number, range)}};
}

}  // namespace

WordRange word_at(std::string_view line, std::size_t column) {
  std::string_view code = code_part(line);
  if (column > code.size()) return {};
  std::size_t start = column;
  while (start > 0 && is_label_character(code[start - 1])) --start;
  std::size_t end = column;
  while (end < code.size() && is_label_character(code[end])) ++end;
  if (start == end) return {};
  if (start > 0 && code[start - 1] == '#') --start;
  return {start, end};
}

Json hover(const Program& program, const Position& at) {
  std::optional<WordAt> found = word_under(program, at);
  if (!found) return nullptr;
  std::string word = found->word;
  std::vector<std::string> parts;

  StatementWords words = statement_words(found->line);
  bool first_word = words.first.start <= found->range.start && found->range.start < words.first.end;
  if (first_word && program.result) {
    for (const Instruction& instruction : program.result->instructions)
      if (instruction.path == at.path && instruction.line == at.line + 1)
        parts.push_back("`" + code_line_text(instruction) + "`");
  }
  if (word[0] == '#') {
    if (control_table.lookup(word.c_str() + 1) >= 0) parts.push_back("`" + word + "`: control");
    word.erase(0, 1);
  }
  if (mnemonic_table.lookup(word.c_str()) >= 0) {
    parts.push_back("```\n" + mnemonic_forms(folded(word)) + "```");
  } else if (directive_table.lookup(word.c_str()) >= 0) {
    parts.push_back("`" + folded(word) + "`: directive");
  } else if (const Symbol* symbol = find_symbol(program, word)) {
    parts.push_back("`" + symbol_text(*symbol) + "`");
  } else if (std::optional<std::string> sfr = sfr_text(program, word)) {
    parts.push_back("`" + *sfr + "`");
  }
  if (parts.empty()) return nullptr;
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "\n\n") + part;
  return {{"contents", markdown(text)}, {"range", range_json(found->line, at.line, found->range)}};
}

namespace {

// The places of the name under `at` that `keep(is_definition)` accepts; null
// when the word is no name the assembly knows.
template <typename Keep>
Json occurrences(const Program& program, const Position& at, Keep keep) {
  std::optional<WordAt> found = word_under(program, at);
  if (!found) return nullptr;
  const Symbol* symbol = find_symbol(program, name_of(found->word));
  if (!symbol) return nullptr;
  Json locations = Json::array();
  for_each_occurrence(
      program, at.path, *symbol,
      [&](const std::string& path, std::string_view line, std::size_t number, WordRange range, bool is_definition) {
        if (keep(is_definition)) locations.push_back(location(program, path, line, number, range));
      });
  return locations;
}

}  // namespace

Json definition(const Program& program, const Position& at) {
  Json locations = occurrences(program, at, [](bool is_definition) { return is_definition; });
  return locations.empty() ? Json(nullptr) : locations;
}

Json references(const Program& program, const Position& at, bool include_declaration) {
  return occurrences(program, at,
                     [include_declaration](bool is_definition) { return include_declaration || !is_definition; });
}

Json completion(const Program& program, const Position& at) {
  std::string prefix;
  bool after_hash = false;
  if (const std::string* text = program.text(at.path)) {
    LineIndex index(*text);
    if (at.line < index.line_count()) {
      std::string_view line = index.line_text(*text, at.line);
      std::size_t column = offset_of(*text, index, at.line, at.character) - index.line_start(at.line);
      std::size_t start = column;
      while (start > 0 && is_label_character(line[start - 1])) --start;
      prefix = folded(line.substr(start, column - start));
      after_hash = start > 0 && line[start - 1] == '#';
    }
  }
  Json items = Json::array();
  bool complete = true;
  auto add = [&](const std::string& label, int kind, const std::string& detail) {
    if (folded(label).compare(0, prefix.size(), prefix) != 0) return;
    if (items.size() >= MAX_COMPLETIONS) {
      complete = false;
      return;
    }
    items.push_back({{"label", label}, {"kind", kind}, {"detail", detail}});
  };
  for (std::int16_t i = 0; i < control_table.word_count; ++i)
    add(after_hash ? std::string(control_table.words[i]) : "#" + std::string(control_table.words[i]),
        COMPLETION_KEYWORD, "control");
  if (!after_hash) {
    for (std::int16_t i = 0; i < mnemonic_table.word_count; ++i)
      add(mnemonic_table.words[i], COMPLETION_KEYWORD, "instruction");
    for (std::int16_t i = 0; i < directive_table.word_count; ++i)
      add(directive_table.words[i], COMPLETION_KEYWORD, "directive");
    const SfrTable& table = chip_table(program);
    for (std::int16_t i = 0; i < table.word_count; ++i) {
      SfrKind kind = sfr_kind(table, i);
      add(table.words[i], COMPLETION_VARIABLE,
          hex(table.values[i], kind == SFR_VECTOR ? 4 : 2) + " " + KIND_NAMES[kind]);
    }
    if (program.result) {
      for (const Symbol& symbol : program.result->symbols) {
        std::string detail =
            symbol.label ? hex(symbol.value, 4) : symbol.text + (symbol.has_value ? " = " + hex(symbol.value, 4) : "");
        add(symbol.name, symbol.label ? COMPLETION_FUNCTION : COMPLETION_CONSTANT, detail);
      }
    }
  }
  return {{"isIncomplete", !complete}, {"items", items}};
}

Json document_symbols(const Program& program, const std::string& path) {
  Json symbols = Json::array();
  const std::string* text = program.text(path);
  if (!text) return symbols;
  LineIndex index(*text);
  // clang-format off
  for (std::size_t line = 0; line < index.line_count(); ++line) {
    std::string_view content = index.line_text(*text, line);
    std::optional<Definition> defined = definition_on(content);
    if (!defined) continue;
    std::string name(text_of(content, defined->name));
    const Symbol* symbol = find_symbol(program, name);
    if (program.result && (!symbol || symbol->label == defined->equate)) continue;
    std::string detail = symbol ? (symbol->label ? hex(symbol->value, 4)
                                                 : symbol->text + (symbol->has_value ? " = " + hex(symbol->value, 4) : ""))
                                : "";
    Json range = range_json(content, line, {0, content.size()});
    symbols.push_back({{"name", name},
                       {"detail", detail},
                       {"kind", defined->equate ? SYMBOL_CONSTANT : SYMBOL_FUNCTION},
                       {"range", range},
                       {"selectionRange", range_json(content, line, defined->name)}});
  }
  // clang-format on
  return symbols;
}

}  // namespace lsp
