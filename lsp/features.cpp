#include "lsp/features.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "encoding/instruction_set.h"
#include "lexicon/keyword_lists.h"
#include "lexicon/sfr_tables.h"
#include "lexicon/text_helpers.h"
#include "lsp/documents.h"
#include "symbols/evaluator.h"

namespace lsp {

namespace {

constexpr const char* KIND_NAMES[] = {"byte register", "bit", "interrupt vector"};  // by SfrKind
constexpr std::size_t MAX_COMPLETIONS = 1000;
// A db or dw line shows at most this many of its bytes.
constexpr std::size_t MAX_SHOWN_DATA_BYTES = 32;
// A line of the formatted source: the columns of mnemonic, operands, comment.
constexpr std::size_t MNEMONIC_COLUMN = 8;
constexpr std::size_t OPERAND_COLUMN = 16;
constexpr std::size_t COMMENT_COLUMN = 32;
// Lines the formatter leaves alone: the assembler reads a line in pieces of
// 255 characters, and a longer formatted line would be read differently.
constexpr std::size_t MAX_FORMATTED_LINE = 250;
// The longest operand word ("@a+dptr"): a longer word is no register.
constexpr std::size_t MAX_OPERAND_WORD = 7;

// The protocol's kinds that the server uses.
enum CompletionKind : int {
  COMPLETION_FUNCTION = 3,
  COMPLETION_VARIABLE = 6,
  COMPLETION_KEYWORD = 14,
  COMPLETION_CONSTANT = 21
};
enum SymbolKind : int { SYMBOL_FUNCTION = 12, SYMBOL_CONSTANT = 14 };
enum HighlightKind : int { HIGHLIGHT_READ = 2, HIGHLIGHT_WRITE = 3 };
enum InlayHintKind : int { INLAY_TYPE = 1 };
enum ErrorCodes : int { REQUEST_FAILED = -32803 };

// The semantic token types, by index, and their one modifier.
// clang-format off
constexpr const char* TOKEN_TYPES[] = {"keyword", "macro", "function", "variable", "property", "enumMember",
                                       "event", "parameter", "number", "string", "comment"};
// clang-format on
enum TokenType : int {
  TOKEN_KEYWORD, TOKEN_MACRO, TOKEN_FUNCTION, TOKEN_VARIABLE, TOKEN_SFR, TOKEN_BIT,
  TOKEN_VECTOR, TOKEN_REGISTER, TOKEN_NUMBER, TOKEN_STRING, TOKEN_COMMENT
};
constexpr const char* TOKEN_MODIFIERS[] = {"declaration"};

// Operand words of the data sheet's forms and what goes in their place.
struct OperandSlot {
  const char* form;       // as instruction_forms write it
  const char* words[9];   // fixed words offered as they stand
  bool bytes;             // the chip's byte registers and the EQU names
  bool bits;              // the chip's bits and the EQU names
  bool labels;            // the labels
  bool immediate;         // "#" and a name
};
// clang-format off
constexpr OperandSlot operand_slots[] = {
    {"A", {"a"}, false, false, false, false},
    {"C", {"c"}, false, false, false, false},
    {"AB", {"ab"}, false, false, false, false},
    {"DPTR", {"dptr"}, false, false, false, false},
    {"@DPTR", {"@dptr"}, false, false, false, false},
    {"@A+DPTR", {"@a+dptr"}, false, false, false, false},
    {"@A+PC", {"@a+pc"}, false, false, false, false},
    {"Rn", {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}, false, false, false, false},
    {"@Ri", {"@r0", "@r1"}, false, false, false, false},
    {"direct", {}, true, false, false, false},
    {"bit", {}, false, true, false, false},
    {"/bit", {}, false, true, false, false},
    {"#data", {}, false, false, false, true},
    {"#data16", {}, false, false, false, true},
    {"rel", {}, false, false, true, false},
    {"addr11", {}, false, false, true, false},
    {"addr16", {}, false, false, true, false},
};
// clang-format on

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char digits[2];
  for (std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text.append(digits, put_hex_byte(digits, byte));
  }
  return text;
}

int chip_of(const Program& program) { return program.result ? program.result->chip : 0; }

const SfrTable& chip_table(const Program& program) { return lsp::chip_table(chip_of(program)); }

Json range_json(std::string_view line, std::size_t line_number, WordRange range) {
  return {{"start", {{"line", line_number}, {"character", utf16_column(line, range.start)}}},
          {"end", {{"line", line_number}, {"character", utf16_column(line, range.end)}}}};
}

void append_number(std::string& out, std::size_t number) { append_json_number(out, static_cast<long long>(number)); }

// range_json's value, written.
template <typename Line>
void append_range_with(std::string& out, std::string_view line, Line line_number, WordRange range) {
  out += "{\"end\":{\"character\":";
  append_number(out, utf16_column(line, range.end));
  out += ",\"line\":";
  line_number(out);
  out += "},\"start\":{\"character\":";
  append_number(out, utf16_column(line, range.start));
  out += ",\"line\":";
  line_number(out);
  out += "}}";
}

void append_range(std::string& out, std::string_view line, std::size_t line_number, WordRange range) {
  append_range_with(out, line, [line_number](std::string& to) { append_number(to, line_number); }, range);
}

// The same with the line's number a hole of its piece.
void append_range_hole(std::string& out, std::string_view line, WordRange range) {
  append_range_with(out, line, [](std::string& to) { to += NUMBER_HOLE; }, range);
}

// hex()'s text appended: "0A5h".
void append_hex(std::string& out, unsigned value, int digits) {
  char text[12];
  char* end = text + sizeof text;
  char* at = end;
  *--at = 'h';
  do {
    *--at = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
    --digits;
  } while (value > 0 || digits > 0);
  out.append(at, static_cast<std::size_t>(end - at));
}

// The facts of a file's lines: the caller's when it keeps them, else read
// here for the request.
class FactsOf {
 public:
  FactsOf(const Program& program, const std::string& path, const std::string& text) {
    if (program.facts) facts_ = program.facts(path);
    if (!facts_) facts_ = (own_ = read_text_facts(text)).get();
  }
  [[nodiscard]] const TextFacts& facts() const { return *facts_; }

 private:
  std::shared_ptr<const TextFacts> own_;
  const TextFacts* facts_ = nullptr;
};

Json text_edit(std::string_view line, std::size_t number, WordRange range, const std::string& text) {
  return {{"range", range_json(line, number, range)}, {"newText", text}};
}

// The line index of a file's text: the caller's when it keeps one, else
// made here for the request.
class IndexedLines {
 public:
  IndexedLines(const Program& program, const std::string& path, const std::string& text) {
    if (program.lines) index_ = program.lines(path);
    if (!index_) index_ = &own_.emplace(text);
  }
  [[nodiscard]] const LineIndex& index() const { return *index_; }

 private:
  std::optional<LineIndex> own_;
  const LineIndex* index_ = nullptr;
};

std::uint64_t mixed(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ull;
  return value ^ (value >> 33);
}

// What the pieces of a line depend on beyond the line and the symbols'
// names: whether there is an assembly, its case and its chip's table.
std::uint64_t piece_context(const AssemblyResult* result) {
  return result ? mixed(static_cast<std::uint64_t>(result->chip) * 4 + (result->case_sensitive ? 2 : 1)) : 0;
}

// The symbols' names and kinds, in any order.
std::uint64_t names_fingerprint(const AssemblyResult* result) {
  std::uint64_t sum = piece_context(result);
  if (result)
    for (const Symbol& symbol : result->symbols)
      sum += mixed(static_cast<std::uint64_t>(std::hash<std::string>()(symbol.name)) * 2 + (symbol.label ? 1 : 0));
  return sum;
}

// The symbols' names, kinds and values, for the value holes.
std::uint64_t values_fingerprint(const AssemblyResult* result) {
  std::uint64_t sum = piece_context(result);
  if (result)
    for (const Symbol& symbol : result->symbols) {
      std::uint64_t value = std::hash<std::string>()(symbol.name) * 4 + symbol.value * 8u + (symbol.has_value ? 2u : 0u) +
                            (symbol.label ? 1u : 0u);
      if (!symbol.label) value += mixed(static_cast<std::uint64_t>(std::hash<std::string>()(symbol.text)));
      sum += mixed(value);
    }
  return sum;
}

// The lines of a file that hold a word whose kind the assembly changed from
// what `kinds` held, which then holds the assembly's; every line (the
// pieces forgotten) when many changed.
std::vector<std::uint32_t> lines_of_changed_names(const Program& program, const std::string& path,
                                                  const std::string& text, NameKinds& kinds, LinePieces& pieces) {
  constexpr std::size_t MANY = 64;
  std::vector<std::uint32_t> lines;
  std::uint64_t fingerprint = names_fingerprint(program.result);
  if (kinds.made && kinds.fingerprint == fingerprint) return lines;
  std::unordered_map<std::string, bool> equates;
  if (program.result) {
    equates.reserve(program.result->symbols.size());
    for (const Symbol& symbol : program.result->symbols) {
      auto [at, added] = equates.emplace(program.result->case_sensitive ? symbol.name : folded(symbol.name), !symbol.label);
      at->second = at->second || !symbol.label;
    }
  }
  std::vector<std::string> changed;
  for (const auto& [name, equate] : equates) {
    auto before = kinds.equates.find(name);
    if (before == kinds.equates.end() || before->second != equate) changed.push_back(name);
  }
  for (const auto& [name, equate] : kinds.equates)
    if (!equates.count(name)) changed.push_back(name);
  bool many = !kinds.made || changed.size() > MANY;
  kinds = {true, fingerprint, std::move(equates)};
  if (many) {
    pieces.forget();
    return lines;
  }
  bool case_sensitive = program.result && program.result->case_sensitive;
  // Most words are none of the changed names: their lengths tell first.
  std::uint64_t lengths = 0;
  for (const std::string& name : changed) lengths |= name.size() < 64 ? 1ull << name.size() : 1ull << 63;
  FactsOf facts_of_text(program, path, text);
  const TextFacts& facts = facts_of_text.facts();
  for (const LineFacts& at : facts.lines) {
    // An #include line's words are not among the facts; a defined name may
    // hold other characters than a word's.
    bool names = at.include >= 0;
    std::string_view content = std::string_view(text).substr(at.start, at.length);
    auto check = [&](Span span) {
      std::size_t size = span.end - span.start;
      if (!(lengths >> std::min<std::size_t>(size, 63) & 1)) return;
      for (const std::string& name : changed) names = names || same_name(text_of(content, span.range()), name, case_sensitive);
    };
    if (at.defines) check(at.definition);
    for (std::uint32_t i = at.words_begin; i < at.words_end && !names; ++i) check(facts.words[i]);
    if (names) lines.push_back(at.number - 1);
  }
  return lines;
}

// The answer of a file's pieces of `kind`: the kept ones brought up to the
// file's text and, when `names` is given, to the assembly's symbols; else
// every line written for this answer.
AnswerText line_pieces_answer(const Program& program, const std::string& path, LinePieces KeptAnswers::*kind,
                              NameKinds KeptAnswers::*names, const LinePieces::WritePiece& write,
                              std::size_t line_count, std::string_view open, std::string_view close,
                              const PieceValues& values = PieceValues()) {
  const Document* document = program.document ? program.document(path) : nullptr;
  KeptAnswers* kept = document && program.kept ? program.kept(path) : nullptr;
  if (kept) {
    LinePieces& pieces = kept->*kind;
    std::vector<std::uint32_t> also;
    if (names) also = lines_of_changed_names(program, path, document->text, kept->*names, pieces);
    pieces.update(*document, names ? piece_context(program.result) : 0, write, also);
    return pieces.answer(open, close, values, kept->answer);
  }
  LinePieces pieces = KeptAnswers().*kind;
  pieces.fill(line_count, write);
  AnswerBuffer buffer;
  return pieces.answer(open, close, values, buffer);
}

// The symbols by name as SymbolIndex finds them: looked for in the table
// for the words of a few lines, indexed once many are asked for.
class SymbolLookup {
 public:
  explicit SymbolLookup(const AssemblyResult* result) : result_(result) {}
  const Symbol* find(std::string_view word) {
    if (!index_ && ++asked_ > FEW) index_.emplace(result_);
    return index_ ? index_->find(word) : find_symbol(result_, word);
  }

 private:
  static constexpr int FEW = 32;
  const AssemblyResult* result_;
  int asked_ = 0;
  std::optional<SymbolIndex> index_;
};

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
// every occurrence of `symbol` in `files`.
template <typename Visit>
void for_each_occurrence(const Program& program, const std::vector<std::string>& files, const Symbol& symbol,
                         Visit visit) {
  bool case_sensitive = program.result->case_sensitive;
  for (const std::string& path : files) {
    const std::string* text = program.text(path);
    if (!text) continue;
    // The lines' words read before, where the caller keeps them.
    if (const TextFacts* facts = program.facts ? program.facts(path) : nullptr) {
      for (const LineFacts& at : facts->lines) {
        std::string_view content = std::string_view(*text).substr(at.start, at.length);
        auto visit_word = [&](WordRange word) {
          if (!same_name(text_of(content, word), symbol.name, case_sensitive)) return;
          bool is_definition = at.defines && at.definition.start == word.start && at.equate == !symbol.label;
          visit(path, content, at.number - 1, word, is_definition);
        };
        if (at.include >= 0) for_each_name_word(content, visit_word);
        for (std::uint32_t i = at.words_begin; i < at.words_end; ++i) visit_word(facts->words[i].range());
      }
      continue;
    }
    IndexedLines lines_of_text(program, path, *text);
    const LineIndex& index = lines_of_text.index();
    for (std::size_t line = 0; line < index.line_count(); ++line) {
      std::string_view content = index.line_text(*text, line);
      std::optional<Definition> defined;
      bool looked = false;
      for (WordRange word : name_words(content)) {
        if (!same_name(text_of(content, word), symbol.name, case_sensitive)) continue;
        if (!looked) defined = definition_on(content);
        looked = true;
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
  IndexedLines lines_of_text(program, at.path, *text);
  const LineIndex& index = lines_of_text.index();
  if (at.line >= index.line_count()) return std::nullopt;
  WordAt found;
  found.line = std::string(index.line_text(*text, at.line));
  std::size_t column = offset_of(*text, index, at.line, at.character) - index.line_start(at.line);
  found.range = word_at(found.line, column);
  if (found.range.start == found.range.end) return std::nullopt;
  found.word = found.line.substr(found.range.start, found.range.end - found.range.start);
  return found;
}

// The line's text and the byte column of a position.
struct LineAt {
  std::string line;
  std::size_t column = 0;
};

std::optional<LineAt> line_under(const Program& program, const Position& at) {
  const std::string* text = program.text(at.path);
  if (!text) return std::nullopt;
  IndexedLines lines_of_text(program, at.path, *text);
  const LineIndex& index = lines_of_text.index();
  if (at.line >= index.line_count()) return std::nullopt;
  LineAt found{std::string(index.line_text(*text, at.line)), 0};
  found.column = offset_of(*text, index, at.line, at.character) - index.line_start(at.line);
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

// "28-2F rel": the opcodes of the form (R0-R7, @R0/@R1, or the eight addr11
// pages) and the operand bytes after them.
std::string form_codes(const InstructionForm& form) {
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
  return codes + code_bytes(form);
}

std::string form_cost(const InstructionForm& form) {
  return std::to_string(form.bytes) + (form.bytes == 1 ? " byte, " : " bytes, ") + std::to_string(form.cycles) +
         (form.cycles == 1 ? " cycle" : " cycles");
}

// "add   A,Rn   28-2F   1 byte, 1 cycle" for each form of the mnemonic.
std::string mnemonic_forms(const std::string& mnemonic) {
  std::string text;
  for (const InstructionForm& form : instruction_forms) {
    if (mnemonic != form.mnemonic) continue;
    char line[200];
    std::snprintf(line, sizeof line, "%-5s %-14s %-28s %s\n", form.mnemonic, form.operands, form_codes(form).c_str(),
                  form_cost(form).c_str());
    text += line;
  }
  return text;
}

bool is_data_line(std::string_view line) {
  std::optional<Keyword> keyword = keyword_of(line);
  return keyword && !keyword->mnemonic && (keyword->word == "db" || keyword->word == "dw");
}

// The bytes a line put into the code: an instruction's as its opcode's form
// is long, a db or dw line's up to the next statement's address.
std::vector<std::uint8_t> line_bytes(const Program& program, const Instruction& instruction, bool data) {
  if (!data) return std::vector<std::uint8_t>(instruction.bytes.begin(), instruction.bytes.end());
  std::vector<std::uint8_t> bytes;
  const std::vector<int>& image = program.result->image;
  for (std::size_t i = 0; i < instruction.span && i < MAX_SHOWN_DATA_BYTES + 1; ++i) {
    int byte = image.empty() ? -1 : image[(instruction.address + i) & 0xFFFF];
    if (byte < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return bytes;
}

// A db or dw line, which the map file does not list: its address is its
// label's, or where the statement before it in the file ends; its bytes run
// to the next address that a statement or label of the program has.
std::optional<Instruction> data_line(const Program& program, const Position& at, std::string_view line) {
  const AssemblyResult& result = *program.result;
  std::optional<unsigned> address;
  if (std::optional<Definition> defined = definition_on(line); defined && !defined->equate)
    if (const Symbol* symbol = find_symbol(&result, text_of(line, defined->name)); symbol && symbol->label)
      address = symbol->value;
  if (!address) {
    const Instruction* before = nullptr;
    for (const Instruction& instruction : result.instructions)
      if (instruction.path == at.path && instruction.line <= at.line && (!before || instruction.line > before->line))
        before = &instruction;
    if (!before || before->bytes.empty()) return std::nullopt;
    address = before->address + before->bytes.size();
  }
  unsigned next = *address + 256;
  for (const Instruction& instruction : result.instructions)
    if (instruction.address > *address) next = std::min<unsigned>(next, instruction.address);
  for (const Symbol& symbol : result.symbols)
    if (symbol.label && symbol.value > *address) next = std::min<unsigned>(next, symbol.value);
  Instruction data{at.path, static_cast<std::uint32_t>(at.line + 1), static_cast<std::uint16_t>(*address), {}, 0};
  while (data.span < next - *address && *address + data.span < result.image.size() &&
         result.image[*address + data.span] >= 0)
    ++data.span;
  if (data.span == 0) return std::nullopt;
  return data;
}

const InstructionForm* form_of(const Instruction& instruction) {
  return instruction.bytes.empty() ? nullptr : instruction_form(instruction.bytes[0]);
}

std::string code_line_text(const Program& program, const Instruction& instruction, bool data) {
  std::vector<std::uint8_t> bytes = line_bytes(program, instruction, data);
  bool cut = bytes.size() > MAX_SHOWN_DATA_BYTES;
  if (cut) bytes.resize(MAX_SHOWN_DATA_BYTES);
  std::string text = hex(instruction.address, 4) + ": " + hex_bytes(bytes) + (cut ? " ..." : "");
  if (data) return text + "  (" + std::to_string(instruction.span) + (instruction.span == 1 ? " byte)" : " bytes)");
  if (const InstructionForm* form = form_of(instruction)) {
    text += "  (" + std::string(form->mnemonic) + (form->operands[0] ? " " : "") + form->operands + ", " +
            std::to_string(form->cycles) + (form->cycles == 1 ? " cycle)" : " cycles)");
  }
  return text;
}

std::string symbol_value_text(const Symbol& symbol) {
  if (symbol.label) return hex(symbol.value, 4);
  return symbol.text + (symbol.has_value ? " = " + hex(symbol.value, 4) : "");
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
  return name + ": " + KIND_NAMES[kind] + " " + hex(value, kind == SFR_VECTOR ? 4 : 2) + " (" +
         chip_title(chip_of(program)) + ")";
}

// "0Ah = 10 = 00001010b = '\n'" for a number in any radix.
std::optional<std::string> number_text(const std::string& word) {
  std::uint16_t value = 0;
  if (word.empty() || word[0] < '0' || word[0] > '9' || parse_number(word.c_str(), &value) != EVAL_OK)
    return std::nullopt;
  std::string binary;
  for (int bit = value > 0xFF ? 15 : 7; bit >= 0; --bit) binary += (value >> bit) & 1 ? '1' : '0';
  std::string text = hex(value, value > 0xFF ? 4 : 2) + " = " + std::to_string(value) + " = " + binary + "b";
  if (value >= 0x20 && value < 0x7F) text += std::string(" = '") + static_cast<char>(value) + "'";
  return text;
}

Json markdown(const std::string& text) { return {{"kind", "markdown"}, {"value", text}}; }

Json location(const std::string& path, std::string_view line, std::size_t number, WordRange range) {
  return {{"uri", path_to_uri(path)}, {"range", range_json(line, number, range)}};
}

// The instructions of one file by line (1-based), in one walk.
std::vector<std::pair<std::uint32_t, const Instruction*>> instructions_of(const Program& program,
                                                                         const std::string& path) {
  std::vector<std::pair<std::uint32_t, const Instruction*>> lines;
  if (!program.result) return lines;
  for (const Instruction& instruction : program.result->instructions)
    if (instruction.path == path) lines.emplace_back(instruction.line, &instruction);
  // By line, the first instruction of a line standing for it.
  auto by_line = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(lines.begin(), lines.end(), by_line)) std::stable_sort(lines.begin(), lines.end(), by_line);
  lines.erase(std::unique(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              lines.end());
  return lines;
}

// A line's definition and keyword, from the facts of the file.
class LineReader {
 public:
  struct KeywordAt {
    std::int16_t position = -1;  // in mnemonic_table or directive_table; -1 for none
    bool mnemonic = false;
    std::size_t end = 0;  // where the keyword ends
  };
  LineReader(const Program& program, const std::string& path, const std::string& text, const LineIndex& index)
      : facts_(program, path, text) {
    by_line_.assign(index.line_count(), nullptr);
    for (const LineFacts& at : facts_.facts().lines)
      if (at.number - 1 < by_line_.size()) by_line_[at.number - 1] = &at;
  }
  [[nodiscard]] std::optional<Definition> definition(std::size_t line) const {
    const LineFacts* at = line < by_line_.size() ? by_line_[line] : nullptr;
    if (!at || !at->defines) return std::nullopt;
    return Definition{at->definition.range(), at->equate};
  }
  [[nodiscard]] KeywordAt keyword(std::size_t line) const {
    const LineFacts* at = line < by_line_.size() ? by_line_[line] : nullptr;
    return at ? KeywordAt{at->keyword, at->mnemonic, at->operands_from} : KeywordAt{};
  }

 private:
  FactsOf facts_;
  std::vector<const LineFacts*> by_line_;
};

std::int16_t mnemonic_at(const char* word) { return mnemonic_table.lookup(word); }
std::int16_t directive_at(const char* word) { return directive_table.lookup(word); }

bool is_data_keyword(const LineReader::KeywordAt& keyword) {
  static const std::int16_t db = directive_at("db");
  static const std::int16_t dw = directive_at("dw");
  return keyword.position >= 0 && !keyword.mnemonic && (keyword.position == db || keyword.position == dw);
}

std::string main_file(const Program& program, const std::string& fallback) {
  return program.result && !program.result->files.empty() ? program.result->files.front() : fallback;
}

// Letters as the user types them: an upper-case prefix gets upper-case words.
std::string in_case_of(const std::string& prefix, const std::string& word) {
  bool upper = false;
  for (char c : prefix) {
    if (c >= 'a' && c <= 'z') return word;
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  if (!upper) return word;
  std::string result = word;
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

}  // namespace

WordRange word_at(std::string_view line, std::size_t column) {
  std::string_view code = code_part(line);
  if (column > code.size() || in_quotes(line, column)) return {};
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
    bool data = is_data_line(found->line);
    for (const Instruction& instruction : program.result->instructions)
      if (instruction.path == at.path && instruction.line == at.line + 1)
        parts.push_back("`" + code_line_text(program, instruction, data) + "`");
    if (parts.empty() && data)
      if (std::optional<Instruction> line = data_line(program, at, found->line))
        parts.push_back("`" + code_line_text(program, *line, true) + "`");
  }
  if (word[0] == '#') {
    if (control_table.lookup(word.c_str() + 1) >= 0) parts.push_back("`" + word + "`: control");
    word.erase(0, 1);
  }
  std::optional<std::string> included = include_name(found->line);
  if (included && found->range.start >= words.first.end) {
    // The whole name as the control reads it, which may hold other characters.
    std::string path = normalize_path(*included, folder_of(main_file(program, at.path)));
    bool read = program.result && std::find(program.result->files.begin(), program.result->files.end(), path) !=
                                      program.result->files.end();
    parts.push_back("`" + path + "`" + (read ? "" : " (not read by the last assembly)"));
  } else if (mnemonic_table.lookup(word.c_str()) >= 0) {
    parts.push_back("```\n" + mnemonic_forms(folded(word)) + "```");
  } else if (directive_table.lookup(word.c_str()) >= 0) {
    parts.push_back("`" + folded(word) + "`: directive");
  } else if (const Symbol* symbol = find_symbol(program.result, word)) {
    parts.push_back("`" + symbol_text(*symbol) + "`");
  } else if (std::optional<std::string> sfr = sfr_text(program, word)) {
    parts.push_back("`" + *sfr + "`");
  } else if (std::optional<std::string> number = number_text(word)) {
    parts.push_back("`" + *number + "`");
  }
  if (parts.empty()) return nullptr;
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "\n\n") + part;
  return {{"contents", markdown(text)}, {"range", range_json(found->line, at.line, found->range)}};
}

namespace {

// The symbol under `at`, with the word it was found in.
std::optional<std::pair<WordAt, const Symbol*>> symbol_under(const Program& program, const Position& at) {
  std::optional<WordAt> found = word_under(program, at);
  if (!found) return std::nullopt;
  const Symbol* symbol = find_symbol(program.result, name_of(found->word));
  if (!symbol) return std::nullopt;
  return std::make_pair(*found, symbol);
}

// The places of the name under `at` in `files` that `keep(is_definition)`
// accepts; null when the word is no name the assembly knows.
template <typename Keep>
Json occurrences(const Program& program, const Position& at, const std::vector<std::string>& files, Keep keep) {
  auto found = symbol_under(program, at);
  if (!found) return nullptr;
  Json locations = Json::array();
  for_each_occurrence(
      program, files, *found->second,
      [&](const std::string& path, std::string_view line, std::size_t number, WordRange range, bool is_definition) {
        if (keep(is_definition)) locations.push_back(location(path, line, number, range));
      });
  return locations;
}

}  // namespace

Json definition(const Program& program, const Position& at) {
  Json locations =
      occurrences(program, at, program_files(program, at.path), [](bool is_definition) { return is_definition; });
  return locations.empty() ? Json(nullptr) : locations;
}

Json references(const Program& program, const Position& at, bool include_declaration) {
  return occurrences(program, at, program_files(program, at.path),
                     [include_declaration](bool is_definition) { return include_declaration || !is_definition; });
}

Json document_highlight(const Program& program, const Position& at) {
  auto found = symbol_under(program, at);
  if (!found) return nullptr;
  Json highlights = Json::array();
  for_each_occurrence(program, {at.path}, *found->second,
                      [&](const std::string&, std::string_view line, std::size_t number, WordRange range, bool is_def) {
                        highlights.push_back({{"range", range_json(line, number, range)},
                                              {"kind", is_def ? HIGHLIGHT_WRITE : HIGHLIGHT_READ}});
                      });
  return highlights;
}

Json prepare_rename(const Program& program, const Position& at) {
  auto found = symbol_under(program, at);
  if (!found) return nullptr;
  WordRange range = found->first.range;
  if (found->first.word[0] == '#') ++range.start;
  return range_json(found->first.line, at.line, range);
}

Json rename(const Program& program, const Position& at, const std::string& new_name) {
  auto found = symbol_under(program, at);
  if (!found) throw RequestError(REQUEST_FAILED, "no label or EQU name here");
  bool valid = !new_name.empty() && !(new_name[0] >= '0' && new_name[0] <= '9');
  for (char c : new_name) valid = valid && is_label_character(c);
  if (!valid) throw RequestError(INVALID_PARAMS, "'" + new_name + "' is no label: letters, digits, _ and . only");
  if (is_reserved(new_name)) throw RequestError(REQUEST_FAILED, "'" + new_name + "' is a word of the language");
  if (chip_table(program).lookup(new_name.c_str()) >= 0)
    throw RequestError(REQUEST_FAILED, "'" + new_name + "' is an SFR name of the chip");
  const Symbol* clash = find_symbol(program.result, new_name);
  if (clash && clash != found->second)
    throw RequestError(REQUEST_FAILED, "'" + new_name + "' is already " + symbol_text(*clash));
  Json changes = Json::object();
  for_each_occurrence(program, program_files(program, at.path), *found->second,
                      [&](const std::string& path, std::string_view line, std::size_t number, WordRange range, bool) {
                        changes[path_to_uri(path)].push_back(text_edit(line, number, range, new_name));
                      });
  return {{"changes", changes}};
}

namespace {

// The operand slots the forms of `mnemonic` allow at operand `index`, given
// the operands already written before it.
std::vector<const OperandSlot*> slots_for(const std::string& mnemonic, std::size_t index,
                                          const std::vector<Operand>& before) {
  std::vector<const OperandSlot*> slots;
  for (const InstructionForm& form : instruction_forms) {
    if (mnemonic != form.mnemonic) continue;
    std::vector<std::string> words;
    std::string_view operands = form.operands;
    while (!operands.empty()) {
      std::size_t comma = operands.find(',');
      words.emplace_back(operands.substr(0, comma));
      operands = comma == std::string_view::npos ? std::string_view() : operands.substr(comma + 1);
    }
    if (index >= words.size()) continue;
    // A fixed word written before rules out the forms without it.
    bool fits = true;
    for (std::size_t i = 0; i < index && i < before.size(); ++i) {
      for (const OperandSlot& slot : operand_slots)
        if (words[i] == slot.form && slot.words[0] && !slot.words[1])
          fits = fits && folded(before[i].text) == slot.words[0];
    }
    if (!fits) continue;
    for (const OperandSlot& slot : operand_slots)
      if (words[index] == slot.form && std::find(slots.begin(), slots.end(), &slot) == slots.end())
        slots.push_back(&slot);
  }
  return slots;
}

}  // namespace

Json completion(const Program& program, const Position& at) {
  std::string prefix;
  std::string typed;  // the whole word under the cursor
  bool after_hash = false;
  bool first_word = true;
  std::optional<Keyword> keyword;
  std::vector<Operand> operands;
  std::size_t operand_index = 0;
  if (std::optional<LineAt> found = line_under(program, at)) {
    std::string_view line = found->line;
    std::size_t column = std::min(found->column, line.size());
    std::size_t start = column;
    while (start > 0 && is_label_character(line[start - 1])) --start;
    std::size_t end = column;
    while (end < line.size() && is_label_character(line[end])) ++end;
    prefix = std::string(line.substr(start, column - start));
    typed = std::string(line.substr(start, end - start));
    after_hash = start > 0 && line[start - 1] == '#';
    StatementWords words = statement_words(line);
    std::size_t word_start = after_hash ? start - 1 : start;
    first_word = word_start <= words.first.start || words.first.start == words.first.end;
    keyword = keyword_of(line);
    if (keyword && keyword->mnemonic && start > keyword->range.start) {
      operands = operands_after(line, keyword->range.end);
      std::string_view code = code_part(line);
      operand_index = static_cast<std::size_t>(
          std::count(code.begin() + static_cast<std::ptrdiff_t>(keyword->range.end),
                     code.begin() + static_cast<std::ptrdiff_t>(std::min(column, code.size())), ','));
    } else if (keyword && start > keyword->range.start) {
      keyword->mnemonic = false;
    } else {
      keyword.reset();
    }
  }
  std::string folded_prefix = folded(prefix);
  Json items = Json::array();
  bool complete = true;
  auto add = [&](const std::string& label, int kind, const std::string& detail) {
    if (folded(label).compare(0, folded_prefix.size(), folded_prefix) != 0) return;
    if (items.size() >= MAX_COMPLETIONS) {
      complete = false;
      return;
    }
    items.push_back({{"label", in_case_of(prefix, label)}, {"kind", kind}, {"detail", detail}});
  };
  const SfrTable& table = chip_table(program);
  auto add_sfrs = [&](bool bytes, bool bits) {
    for (std::int16_t i = 0; i < table.word_count; ++i) {
      SfrKind kind = sfr_kind(table, i);
      if ((kind == SFR_BYTE && bytes) || (kind == SFR_BIT && bits) || (kind == SFR_VECTOR && bytes && bits))
        add(table.words[i], COMPLETION_VARIABLE,
            hex(table.values[i], kind == SFR_VECTOR ? 4 : 2) + " " + KIND_NAMES[kind]);
    }
  };
  auto add_symbols = [&](bool labels, bool equates) {
    if (!program.result) return;
    for (const Symbol& symbol : program.result->symbols) {
      if (!(symbol.label ? labels : equates)) continue;
      // The word being typed is a label of the buffer as it stands.
      if (first_word && !typed.empty() && same_name(typed, symbol.name, program.result->case_sensitive)) continue;
      add(symbol.name, symbol.label ? COMPLETION_FUNCTION : COMPLETION_CONSTANT, symbol_value_text(symbol));
    }
  };

  if (after_hash && first_word) {
    for (std::int16_t i = 0; i < control_table.word_count; ++i) add(control_table.words[i], COMPLETION_KEYWORD, "control");
  } else if (after_hash) {
    add_symbols(true, true);
  } else if (keyword && keyword->mnemonic) {
    for (const OperandSlot* slot : slots_for(keyword->word, operand_index, operands)) {
      for (const char* word : slot->words)
        if (word) add(word, COMPLETION_KEYWORD, slot->form);
      if (slot->bytes || slot->bits) add_sfrs(slot->bytes, slot->bits);
      if (slot->bytes || slot->bits) add_symbols(false, true);
      if (slot->labels) add_symbols(true, true);
    }
  } else if (keyword) {
    add_sfrs(true, true);
    add_symbols(true, true);
  } else {
    for (std::int16_t i = 0; i < control_table.word_count; ++i)
      add("#" + std::string(control_table.words[i]), COMPLETION_KEYWORD, "control");
    for (std::int16_t i = 0; i < mnemonic_table.word_count; ++i)
      add(mnemonic_table.words[i], COMPLETION_KEYWORD, "instruction");
    for (std::int16_t i = 0; i < directive_table.word_count; ++i)
      add(directive_table.words[i], COMPLETION_KEYWORD, "directive");
    if (!first_word) {
      add_sfrs(true, true);
      add_symbols(true, true);
    }
  }
  return {{"isIncomplete", !complete}, {"items", items}};
}

Json signature_help(const Program& program, const Position& at) {
  std::optional<LineAt> found = line_under(program, at);
  if (!found) return nullptr;
  std::optional<Keyword> keyword = keyword_of(found->line);
  if (!keyword || !keyword->mnemonic || found->column < keyword->range.end) return nullptr;
  std::string_view code = code_part(found->line);
  if (found->column > code.size()) return nullptr;
  auto commas = std::count(code.begin() + static_cast<std::ptrdiff_t>(keyword->range.end),
                           code.begin() + static_cast<std::ptrdiff_t>(found->column), ',');
  Json signatures = Json::array();
  std::size_t active = 0;
  std::vector<Operand> operands = operands_after(found->line, keyword->range.end);
  for (const InstructionForm& form : instruction_forms) {
    if (keyword->word != form.mnemonic) continue;
    std::string label = std::string(form.mnemonic) + (form.operands[0] ? " " : "") + form.operands;
    Json parameters = Json::array();
    std::size_t from = std::string(form.mnemonic).size() + 1;
    std::string_view words = form.operands;
    std::size_t count = 0;
    while (!words.empty()) {
      std::size_t comma = words.find(',');
      std::size_t length = comma == std::string_view::npos ? words.size() : comma;
      parameters.push_back({{"label", {from, from + length}}});
      from += length + 1;
      ++count;
      words = comma == std::string_view::npos ? std::string_view() : words.substr(comma + 1);
    }
    // The first form with room for the operand being written.
    if (active == 0 && signatures.size() > 0 && count > static_cast<std::size_t>(commas) &&
        signatures[0]["parameters"].size() <= static_cast<std::size_t>(commas))
      active = signatures.size();
    signatures.push_back({{"label", label},
                          {"documentation", form_cost(form) + "; code " + form_codes(form)},
                          {"parameters", parameters}});
  }
  if (signatures.empty()) return nullptr;
  (void)program;
  return {{"signatures", signatures}, {"activeSignature", active}, {"activeParameter", commas}};
}

namespace {

// A definition that the answers list: one the assembly holds as that kind
// (every definition before the first assembly).
bool is_listed(const Program& program, const Symbol* symbol, const Definition& defined) {
  return !program.result || (symbol && symbol->label != defined.equate);
}

// Calls `visit(line text, line number, definition, name, symbol)` for each
// label and EQU name that the file defines and the assembly holds (every
// definition before the first assembly).
template <typename Visit>
void for_each_definition(const Program& program, const SymbolIndex& names, const std::string& path, Visit visit) {
  const std::string* text = path.empty() ? nullptr : program.text(path);
  if (!text) return;
  FactsOf facts(program, path, *text);
  for (const LineFacts& at : facts.facts().lines) {
    if (!at.defines) continue;
    std::string_view content = std::string_view(*text).substr(at.start, at.length);
    Definition defined{at.definition.range(), at.equate};
    std::string_view name = text_of(content, defined.name);
    const Symbol* symbol = names.find(name);
    if (is_listed(program, symbol, defined)) visit(content, at.number - 1, defined, name, symbol);
  }
}

// symbol_value_text's text appended as a JSON string.
void append_symbol_value(std::string& out, const Symbol& symbol) {
  if (!symbol.label && !is_plain_json_text(symbol.text)) {
    append_json_string(out, symbol_value_text(symbol));
    return;
  }
  out += '"';
  if (!symbol.label) {
    out += symbol.text;
    if (symbol.has_value) out += " = ";
  }
  if (symbol.label || symbol.has_value) append_hex(out, symbol.value, 4);
  out += '"';
}

}  // namespace

AnswerText document_symbols_text(const Program& program, const std::string& path) {
  const std::string* text = program.text(path);
  if (!text) return std::make_shared<const std::string>("[]");
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  LineReader reader(program, path, *text, index);
  SymbolLookup names(program.result);
  // A symbol's value is a value hole: an edit that moves the addresses
  // writes no piece again.
  auto write = [&](std::size_t line, std::string& out) {
    std::optional<Definition> defined = reader.definition(line);
    if (!defined) return;
    std::string_view content = index.line_text(*text, line);
    std::string_view name = text_of(content, defined->name);
    const Symbol* symbol = names.find(name);
    if (!is_listed(program, symbol, *defined)) return;
    out += "{\"detail\":";
    if (symbol) {
      out += VALUE_HOLE;
    } else {
      out += "\"\"";
    }
    out += ",\"kind\":";
    append_number(out, defined->equate ? SYMBOL_CONSTANT : SYMBOL_FUNCTION);
    out += ",\"name\":";
    append_json_string(out, name);
    out += ",\"range\":";
    append_range_hole(out, content, {0, content.size()});
    out += ",\"selectionRange\":";
    append_range_hole(out, content, defined->name);
    out += '}';
  };
  PieceValues values;
  values.key = values_fingerprint(program.result);
  std::optional<SymbolIndex> values_of;
  values.longest = [&]() {
    // A label's "0123h", an EQU name's text and " = 0123h" in quotes, a
    // character escaped at most as "\u0000".
    constexpr std::size_t LABEL_VALUE = 7;
    constexpr std::size_t VALUE_AFTER_TEXT = 10;
    constexpr std::size_t LONGEST_ESCAPE = 6;
    std::size_t longest = LABEL_VALUE;
    if (program.result)
      for (const Symbol& symbol : program.result->symbols) {
        if (symbol.label) continue;
        std::size_t escape = is_plain_json_text(symbol.text) ? 1 : LONGEST_ESCAPE;
        longest = std::max(longest, escape * symbol.text.size() + VALUE_AFTER_TEXT);
      }
    return longest;
  };
  values.write = [&](std::size_t line, std::string& value) {
    if (!values_of) values_of.emplace(program.result);
    std::optional<Definition> defined = reader.definition(line);
    if (!defined) return;
    if (const Symbol* symbol = values_of->find(text_of(index.line_text(*text, line), defined->name)))
      append_symbol_value(value, *symbol);
  };
  return line_pieces_answer(program, path, &KeptAnswers::document_symbols, &KeptAnswers::document_symbols_names, write,
                            index.line_count(), "[", "]", values);
}

Json document_symbols(const Program& program, const std::string& path) {
  return Json::parse(*document_symbols_text(program, path));
}

void workspace_symbols(const Program& program, const std::string& query, std::string& symbols) {
  if (!program.result) return;
  std::string wanted = folded(query);
  SymbolIndex names(program.result);
  for (const std::string& path : program_files(program, main_file(program, ""))) {
    std::string uri;
    for_each_definition(program, names, path,
                        [&](std::string_view content, std::size_t line, const Definition& defined,
                            std::string_view name, const Symbol* symbol) {
                          if (folded(name).find(wanted) == std::string::npos) return;
                          if (uri.empty()) uri = path_to_uri(path);
                          if (!symbols.empty()) symbols += ',';
                          symbols += "{\"containerName\":";
                          append_symbol_value(symbols, *symbol);
                          symbols += ",\"kind\":";
                          append_number(symbols, defined.equate ? SYMBOL_CONSTANT : SYMBOL_FUNCTION);
                          symbols += ",\"location\":{\"range\":";
                          append_range(symbols, content, line, defined.name);
                          symbols += ",\"uri\":";
                          append_json_string(symbols, uri);
                          symbols += "},\"name\":";
                          append_json_string(symbols, name);
                          symbols += '}';
                        });
  }
}

AnswerText folding_ranges_text(const Program& program, const std::string& path) {
  const std::string* text = program.text(path);
  if (!text) return std::make_shared<const std::string>("[]");
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  FactsOf facts_of_text(program, path, *text);
  const std::vector<LineFacts>& facts = facts_of_text.facts().lines;
  std::size_t count = index.line_count();
  std::string ranges = "[";
  auto fold = [&](std::size_t first, std::size_t last, const char* kind) {
    if (last <= first) return;
    if (ranges.size() > 1) ranges += ',';
    ranges += "{\"endLine\":";
    append_number(ranges, last);
    ranges += ",\"kind\":\"";
    ranges += kind;
    ranges += "\",\"startLine\":";
    append_number(ranges, first);
    ranges += '}';
  };
  constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
  std::size_t comments = NONE;  // first line of the comment block
  std::size_t section = NONE;   // the label line the section starts at
  std::size_t last_code = 0;
  auto next = facts.begin();  // the facts of the next line with code
  for (std::size_t line = 0; line <= count; ++line) {
    // The facts hold the lines whose code is not blank.
    const LineFacts* at = next != facts.end() && next->number == line + 1 ? &*next++ : nullptr;
    bool blank_code = !at;
    bool comment_only = false;
    if (line < count && blank_code) {
      std::string_view content = index.line_text(*text, line);
      comment_only = content.find(';') != std::string_view::npos;
    }
    if (comment_only && comments == NONE) comments = line;
    if (!comment_only && comments != NONE) {
      fold(comments, line - 1, "comment");
      comments = NONE;
    }
    if ((at && at->defines && !at->equate) || line == count) {
      if (section != NONE) fold(section, last_code, "region");
      section = line;
    }
    if (!blank_code) last_code = line;
  }
  ranges += ']';
  return std::make_shared<const std::string>(std::move(ranges));
}

Json folding_ranges(const Program& program, const std::string& path) {
  return Json::parse(*folding_ranges_text(program, path));
}

namespace {

// The line with label, mnemonic, operands and comment in their columns; the
// line itself when it is no plain statement.
std::string formatted_line(std::string_view line) {
  std::string_view code = code_part(line);
  bool has_comment = code.size() < line.size();
  std::string_view comment = has_comment ? line.substr(code.size()) : std::string_view();
  while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\t')) comment.remove_suffix(1);
  std::size_t code_end = code.find_last_not_of(" \t");
  if (code_end == std::string_view::npos) {
    // A comment line keeps its indent, a blank line becomes empty.
    if (!has_comment) return std::string();
    return std::string(line.substr(0, code.size())) + std::string(comment);
  }
  StatementWords words = statement_words(line);
  std::string first(text_of(line, words.first));
  // A control, or a string that the comment cuts, stays as it is.
  if (first[0] == '#' || std::count(code.begin(), code.end(), '"') % 2 != 0) return std::string(line);
  std::string label;
  std::optional<Keyword> keyword = keyword_of(line);
  WordRange keyword_range;
  if (keyword) keyword_range = keyword->range;
  if (!is_keyword(first)) {
    // A label ends at a colon, a blank or the line's end; anything else, or
    // a second word that is no keyword, leaves the line as it is.
    std::size_t after = words.first.end;
    bool colon = after < code.size() && code[after] == ':';
    if (after < code.size() && !colon && code[after] != ' ' && code[after] != '\t') return std::string(line);
    if (!keyword && words.second.start < words.second.end) return std::string(line);
    label = first + (colon ? ":" : "");
    if (!colon && !keyword) return std::string(line);
  }
  std::string result = label;
  if (keyword) {
    if (result.size() >= MNEMONIC_COLUMN) result += ' ';
    result.resize(std::max(result.size(), MNEMONIC_COLUMN), ' ');
    result += text_of(line, keyword_range);
    std::string_view rest = code.substr(keyword_range.end, code_end + 1 - keyword_range.end);
    std::size_t operands = rest.find_first_not_of(" \t");
    if (operands != std::string_view::npos) {
      if (rest[0] != ' ' && rest[0] != '\t') return std::string(line);  // "mov,a" and the like
      if (result.size() >= OPERAND_COLUMN) result += ' ';
      result.resize(std::max(result.size(), OPERAND_COLUMN), ' ');
      result += rest.substr(operands);
    }
  }
  if (has_comment) {
    if (result.size() >= COMMENT_COLUMN) result += ' ';
    result.resize(std::max(result.size(), COMMENT_COLUMN), ' ');
    result += comment;
  }
  return result.size() > MAX_FORMATTED_LINE ? std::string(line) : result;
}

// The edit of a line that formatting changes.
void write_formatting_edit(std::string& out, std::string_view content) {
  if (content.size() > MAX_FORMATTED_LINE) return;
  std::string formatted = formatted_line(content);
  if (formatted == content) return;
  out += "{\"newText\":";
  append_json_string(out, formatted);
  out += ",\"range\":";
  append_range_hole(out, content, {0, content.size()});
  out += '}';
}

}  // namespace

AnswerText formatting_text(const Program& program, const std::string& path, std::size_t first, std::size_t last) {
  const std::string* text = program.text(path);
  if (!text) return std::make_shared<const std::string>("[]");
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  std::size_t count = index.line_count();
  auto write = [&](std::size_t line, std::string& out) {
    if (line >= first && line <= last) write_formatting_edit(out, index.line_text(*text, line));
  };
  // The whole file's edits are kept from one request to the next; a range's
  // are written at once.
  bool whole = first == 0 && last >= count - 1;
  if (!whole) {
    std::string edits = "[";
    std::string piece;
    for (std::size_t line = first; line <= last && line < count; ++line) {
      piece.clear();
      write(line, piece);
      if (piece.empty()) continue;
      if (edits.size() > 1) edits += ',';
      fill_line_holes(edits, piece, line);
    }
    edits += ']';
    return std::make_shared<const std::string>(std::move(edits));
  }
  return line_pieces_answer(program, path, &KeptAnswers::formatting, nullptr, write, count, "[", "]");
}

Json formatting(const Program& program, const std::string& path, std::size_t first, std::size_t last) {
  return Json::parse(*formatting_text(program, path, first, last));
}

namespace {

int cycles_of(const Instruction& instruction, const LineReader::KeywordAt& keyword) {
  const InstructionForm* form = form_of(instruction);
  return form && !is_data_keyword(keyword) ? form->cycles : 0;
}

}  // namespace

Json inlay_hints(const Program& program, const std::string& path, std::size_t first, std::size_t last) {
  Json hints = Json::array();
  const std::string* text = program.text(path);
  if (!text || !program.result) return hints;
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  auto lines = instructions_of(program, path);
  LineReader reader(program, path, *text, index);
  static const std::int16_t djnz = mnemonic_at("djnz");
  static const std::int16_t cjne = mnemonic_at("cjne");
  auto loop_target = [&](std::string_view content, const LineReader::KeywordAt& keyword) -> std::optional<std::string> {
    if (!keyword.mnemonic || (keyword.position != djnz && keyword.position != cjne)) return std::nullopt;
    std::vector<Operand> operands = operands_after(content, keyword.end);
    if (operands.empty()) return std::nullopt;
    return folded(operands.back().text);
  };
  // The labels that the loops in the range branch back to.
  std::vector<std::string> targets;
  auto in_range = std::lower_bound(lines.begin(), lines.end(), first + 1,
                                   [](const auto& entry, std::size_t number) { return entry.first < number; });
  for (auto it = in_range; it != lines.end() && it->first - 1 <= last; ++it) {
    std::size_t line = it->first - 1;
    if (line >= index.line_count()) continue;
    if (std::optional<std::string> target = loop_target(index.line_text(*text, line), reader.keyword(line)))
      targets.push_back(std::move(*target));
  }
  // The cycles from each of those labels' lines on.
  std::vector<std::pair<std::size_t, int>> loop_starts(targets.size(), {SIZE_MAX, 0});  // by target: line, cycles before it
  int running = 0;
  for (const auto& [number, instruction] : lines) {
    std::size_t line = number - 1;
    if (line >= index.line_count()) continue;
    std::string_view content = index.line_text(*text, line);
    if (std::optional<Definition> defined = reader.definition(line); defined && !defined->equate && !targets.empty()) {
      std::string name = folded(text_of(content, defined->name));
      for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i] == name) loop_starts[i] = {line, running};
    }
    LineReader::KeywordAt keyword = reader.keyword(line);
    int cycles = cycles_of(*instruction, keyword);
    running += cycles;
    if (line < first || line > last) continue;
    hints.push_back({{"position", {{"line", line}, {"character", 0}}},
                     {"label", hex(instruction->address, 4)},
                     {"kind", INLAY_TYPE},
                     {"paddingRight", true}});
    std::string end_label;
    if (program.cycle_hints && cycles > 0) end_label = std::to_string(cycles) + (cycles == 1 ? " cycle" : " cycles");
    if (std::optional<std::string> target = loop_target(content, keyword)) {
      auto at = std::find(targets.begin(), targets.end(), *target);
      const auto& start = loop_starts[static_cast<std::size_t>(at - targets.begin())];
      if (start.first <= line) {
        int pass = running - start.second;
        end_label += std::string(end_label.empty() ? "" : "; ") + "loop " + std::to_string(pass) + " cycles a pass";
      }
    }
    if (!end_label.empty())
      hints.push_back({{"position", {{"line", line}, {"character", utf16_column(content, content.size())}}},
                       {"label", end_label},
                       {"paddingLeft", true}});
  }
  return hints;
}

AnswerText code_lenses_text(const Program& program, const std::string& path) {
  const std::string* text = program.text(path);
  if (!text || !program.result) return std::make_shared<const std::string>("[]");
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  LineReader reader(program, path, *text, index);
  // Walked backwards: the cycles from each line to the next ret or reti,
  // while the lines run straight into one.
  bool reaches_return = false;
  int to_return = 0;
  std::vector<std::pair<std::size_t, int>> found;  // label line, cycles
  // The first instruction of a line stands for it.
  std::vector<int> cycles_at(index.line_count(), -1);
  for (const Instruction& instruction : program.result->instructions)
    if (instruction.line - 1 < cycles_at.size() && cycles_at[instruction.line - 1] < 0 && instruction.path == path)
      cycles_at[instruction.line - 1] = cycles_of(instruction, reader.keyword(instruction.line - 1));
  static const std::int16_t returns[] = {mnemonic_at("ret"), mnemonic_at("reti")};
  static const std::int16_t jumps[] = {mnemonic_at("ljmp"), mnemonic_at("sjmp"), mnemonic_at("ajmp"), mnemonic_at("jmp")};
  auto is_one_of = [](const LineReader::KeywordAt& keyword, const auto& list) {
    return keyword.mnemonic && std::find(std::begin(list), std::end(list), keyword.position) != std::end(list);
  };
  for (std::size_t line = index.line_count(); line-- > 0;) {
    LineReader::KeywordAt keyword = reader.keyword(line);
    if (is_one_of(keyword, returns)) {
      reaches_return = true;
      to_return = 0;
    }
    if (reaches_return && cycles_at[line] >= 0) to_return += cycles_at[line];
    // An unconditional jump above the ret: the lines before it never fall through to it.
    if (is_one_of(keyword, jumps)) reaches_return = false;
    std::optional<Definition> defined = reader.definition(line);
    if (defined && !defined->equate && reaches_return) found.emplace_back(line, to_return);
  }
  std::string lenses = "[";
  lenses.reserve(found.size() * 128 + 2);
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if (lenses.size() > 1) lenses += ',';
    lenses += "{\"command\":{\"command\":\"\",\"title\":\"";
    append_number(lenses, static_cast<std::size_t>(it->second));
    lenses += " cycles to ret\"},\"range\":";
    append_range(lenses, index.line_text(*text, it->first), it->first, {0, 0});
    lenses += '}';
  }
  lenses += ']';
  return std::make_shared<const std::string>(std::move(lenses));
}

Json code_lenses(const Program& program, const std::string& path) {
  return Json::parse(*code_lenses_text(program, path));
}

Json semantic_token_legend() { return {{"tokenTypes", TOKEN_TYPES}, {"tokenModifiers", TOKEN_MODIFIERS}}; }

namespace {

// The semantic tokens of a line: the first one's delta line a hole, its start
// counted from the line's start, the others' from the token before.
void write_line_tokens(std::string& out, std::string_view content, SymbolLookup& names, const SfrTable& table) {
  std::string_view code = code_part(content);
  StatementWords words = statement_words(content);
  std::optional<Definition> defined = definition_on(content, words);
  std::optional<Keyword> keyword = keyword_of(content, words);
  std::string_view first = text_of(content, words.first);
  // Its columns are its byte offsets.
  bool ascii = std::all_of(content.begin(), content.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  bool first_token = true;
  std::size_t last_start = 0;
  auto token = [&](WordRange range, int type, int modifiers) {
    std::size_t start = ascii ? range.start : utf16_column(content, range.start);
    std::size_t length = (ascii ? range.end : utf16_column(content, range.end)) - start;
    if (length == 0) return;
    if (first_token) {
      out += NUMBER_HOLE;
      out += ',';
      append_json_number(out, static_cast<long long>(start));
    } else {
      out += ",0,";
      append_json_number(out, static_cast<long long>(start - last_start));
    }
    out += ',';
    append_json_number(out, static_cast<long long>(length));
    out += ',';
    append_json_number(out, type);
    out += ',';
    append_json_number(out, modifiers);
    first_token = false;
    last_start = start;
  };
  // Every token of the line in order: words, numbers, quotes.
  std::size_t at = 0;
  while (at < code.size()) {
    char c = code[at];
    if (c == '"' || c == '\'') {
      std::size_t end = at + 1;
      while (end < code.size() && code[end] != c) end += c == '"' && code[end] == '\\' ? 2 : 1;
      end = std::min(code.size(), end + 1);
      token({at, end}, TOKEN_STRING, 0);
      at = end;
      continue;
    }
    if (!is_label_character(c)) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < code.size() && is_label_character(code[end])) ++end;
    WordRange range{at, end};
    std::string_view word = text_of(content, range);
    at = end;
    if (word[0] >= '0' && word[0] <= '9') {
      token(range, TOKEN_NUMBER, 0);
    } else if (!first.empty() && first[0] == '#' && range.start == words.first.start + 1) {
      token({range.start - 1, range.end}, TOKEN_MACRO, 0);
    } else if (keyword && range.start == keyword->range.start) {
      token(range, TOKEN_KEYWORD, 0);
    } else if (defined && range.start == defined->name.start) {
      token(range, defined->equate ? TOKEN_VARIABLE : TOKEN_FUNCTION, 1);
    } else if (const Symbol* symbol = names.find(word)) {
      token(range, symbol->label ? TOKEN_FUNCTION : TOKEN_VARIABLE, 0);
    } else if (std::int16_t position = table.lookup(word.data(), word.size()); position >= 0) {
      SfrKind kind = sfr_kind(table, position);
      token(range, kind == SFR_BYTE ? TOKEN_SFR : kind == SFR_BIT ? TOKEN_BIT : TOKEN_VECTOR, 0);
    } else if (word.size() <= MAX_OPERAND_WORD && is_operand_word(word) && !is_keyword(word)) {
      token(range, TOKEN_REGISTER, 0);
    }
  }
  if (code.size() < content.size()) token({code.size(), content.size()}, TOKEN_COMMENT, 0);
}

}  // namespace

AnswerText semantic_tokens_text(const Program& program, const std::string& path) {
  const std::string* text = program.text(path);
  if (!text) return std::make_shared<const std::string>("{\"data\":[]}");
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  SymbolLookup names(program.result);
  const SfrTable& table = chip_table(program);
  auto write = [&](std::size_t line, std::string& out) {
    write_line_tokens(out, index.line_text(*text, line), names, table);
  };
  return line_pieces_answer(program, path, &KeptAnswers::semantic_tokens, &KeptAnswers::semantic_tokens_names, write,
                            index.line_count(), "{\"data\":[", "]}");
}

Json semantic_tokens(const Program& program, const std::string& path) {
  return Json::parse(*semantic_tokens_text(program, path));
}

Json code_actions(const Program& program, const std::string& path, const Json& context) {
  Json actions = Json::array();
  const std::string* text = program.text(path);
  if (!text || !context.is_object() || !context.contains("diagnostics")) return actions;
  IndexedLines lines_of_text(program, path, *text);
  const LineIndex& index = lines_of_text.index();
  std::string uri = path_to_uri(path);
  for (const Json& diagnostic : context["diagnostics"]) {
    if (!diagnostic.is_object() || !diagnostic.contains("range") || !diagnostic.contains("message")) continue;
    std::size_t line = diagnostic["range"]["start"].value("line", std::size_t{0});
    if (line >= index.line_count()) continue;
    std::string_view content = index.line_text(*text, line);
    std::string message = diagnostic["message"].is_string() ? diagnostic["message"].get<std::string>() : "";
    auto fix = [&](const std::string& title, Json edits) {
      actions.push_back({{"title", title},
                         {"kind", "quickfix"},
                         {"diagnostics", {diagnostic}},
                         {"edit", {{"changes", {{uri, std::move(edits)}}}}}});
    };
    std::optional<Keyword> keyword = keyword_of(content);
    if (message.rfind("Attempt to Branch Out of Bounds", 0) == 0 && keyword &&
        (keyword->word == "sjmp" || keyword->word == "ajmp" || keyword->word == "acall")) {
      std::string longer = keyword->word == "acall" ? "lcall" : "ljmp";
      fix("Use " + longer + ", which reaches every address",
          Json::array({text_edit(content, line, keyword->range, in_case_of(std::string(text_of(content, keyword->range)), longer))}));
    }
    if (message.rfind("Unresolved Operand(s)", 0) == 0) {
      // A name of another chip's table: an EQU of its address.
      for (WordRange range : name_words(content)) {
        std::string word(text_of(content, range));
        if (find_symbol(program.result, word) || chip_table(program).lookup(word.c_str()) >= 0) continue;
        for (int chip = 0; chip < CHIP_COUNT; ++chip) {
          const SfrTable& other = lsp::chip_table(chip);
          std::int16_t position = other.lookup(word.c_str());
          if (position < 0 || sfr_kind(other, position) == SFR_BIT) continue;
          std::string value = hex(other.values[position], 2);
          if (value[0] > '9') value.insert(0, "0");
          std::string definition = word + " equ " + value + "  ; as on the " + chip_title(chip) + "\n";
          fix("Define " + word + " as on the " + std::string(chip_title(chip)) + " (" + value + ")",
              Json::array({{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                            {"newText", definition}}}));
          break;
        }
      }
    }
    if (message.rfind("Duplicate Label", 0) == 0) {
      if (std::optional<Definition> defined = definition_on(content)) {
        std::string name(text_of(content, defined->name));
        std::string fresh;
        for (int n = 2; fresh.empty() || find_symbol(program.result, fresh); ++n) fresh = name + "_" + std::to_string(n);
        fix("Rename this " + name + " to " + fresh, Json::array({text_edit(content, line, defined->name, fresh)}));
      }
    }
  }
  return actions;
}

}  // namespace lsp
