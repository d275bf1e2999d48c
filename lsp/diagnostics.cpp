#include "lsp/diagnostics.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "encoding/instruction_set.h"
#include "lexicon/keyword_lists.h"
#include "lexicon/sfr_tables.h"
#include "lsp/documents.h"
#include "lsp/statements.h"
#include "symbols/evaluator.h"

namespace lsp {

namespace {

constexpr std::size_t ADDRESS_SPACE = 0x10000;
constexpr int BRANCH_BACK = -128;
constexpr int BRANCH_FORWARD = 127;

// The categories of the error file that get a detail.
constexpr const char* DUPLICATE_LABEL = "Duplicate Label";
constexpr const char* UNRESOLVED = "Unresolved Operand(s)";
constexpr const char* OUT_OF_BOUNDS = "Attempt to Branch Out of Bounds";
constexpr const char* ILLEGAL_OPERAND = "Illegal Operand";

// The operands that name a bit, by mnemonic and operand count: the index of
// the bit operand; the other operands of these forms are C or a target.
struct BitOperand {
  const char* mnemonic;
  std::size_t operands;
  std::size_t bit;
};
// clang-format off
constexpr BitOperand bit_operands[] = {
    {"setb", 1, 0}, {"clr", 1, 0}, {"cpl", 1, 0},
    {"jb", 2, 0},   {"jnb", 2, 0}, {"jbc", 2, 0},
    {"anl", 2, 1},  {"orl", 2, 1},  // anl c,bit / orl c,bit
    {"mov", 2, 0},  {"mov", 2, 1},  // mov bit,c / mov c,bit
};
// clang-format on

// The texts the run read, each indexed once, when a line of it is first
// asked for by its number.
class Texts {
 public:
  struct File {
    const std::string* text;
    std::optional<LineIndex> index;
  };
  explicit Texts(const RunText& source) : source_(source) {}
  File& file(const std::string& path) {
    if (last_ && *last_path_ == path) return *last_;
    auto found = files_.find(path);
    if (found == files_.end()) found = files_.emplace(path, File{source_(path), std::nullopt}).first;
    last_path_ = &found->first;
    last_ = &found->second;
    return found->second;
  }
  std::string_view line(const std::string& path, std::uint32_t number) {
    File& found = file(path);
    if (!found.text) return {};
    if (!found.index) found.index.emplace(*found.text);
    if (number == 0 || number > found.index->line_count()) return {};
    return found.index->line_text(*found.text, number - 1);
  }

 private:
  const RunText& source_;
  std::map<std::string, File> files_;
  const std::string* last_path_ = nullptr;
  File* last_ = nullptr;
};

std::string place(const std::string& path, const std::string& main, std::uint32_t line) {
  std::string name = folder_of(path) == folder_of(main) ? path.substr(path.rfind('/') + 1) : path;
  return name + ":" + std::to_string(line);
}

// The value of an operand as the assembly knows it: a number, a character,
// a symbol with a value, or an SFR name.
std::optional<std::uint16_t> value_of(const std::string& word, const SymbolIndex& names, const SfrTable& table) {
  std::uint16_t value = 0;
  if (parse_number(word.c_str(), &value) == EVAL_OK) return value;
  if (word.size() == 3 && word[0] == '\'' && word[2] == '\'') return static_cast<std::uint16_t>(word[1]);
  if (const Symbol* symbol = names.find(word)) {
    if (symbol->has_value) return symbol->value;
    return std::nullopt;
  }
  std::uint8_t sfr = 0;
  if (table.lookup_value(word.c_str(), &sfr) == 0) return sfr;
  return std::nullopt;
}

// What the findings ask of a mnemonic, by its place in mnemonic_table.
enum MnemonicRole : std::uint8_t { ROLE_BITS = 1, ROLE_MOV = 2, ROLE_TARGET = 4 };

std::uint8_t role_of(std::int16_t position) {
  static const std::vector<std::uint8_t> roles = [] {
    std::vector<std::uint8_t> table(static_cast<std::size_t>(mnemonic_table.word_count), 0);
    auto mark = [&](const char* mnemonic, std::uint8_t role) {
      std::int16_t at = mnemonic_table.lookup(mnemonic);
      if (at >= 0) table[static_cast<std::size_t>(at)] |= role;
    };
    for (const BitOperand& row : bit_operands) mark(row.mnemonic, ROLE_BITS);
    mark("mov", ROLE_MOV);
    for (const char* jump : {"ljmp", "lcall", "ajmp", "acall", "jmp", "call"}) mark(jump, ROLE_TARGET);
    return table;
  }();
  return position >= 0 && static_cast<std::size_t>(position) < roles.size() ? roles[static_cast<std::size_t>(position)]
                                                                            : 0;
}

}  // namespace

namespace {

// The facts of one line that holds a statement, its words appended to `facts`.
LineFacts read_line(std::string_view line, std::string_view code, TextFacts& facts) {
  LineFacts at;
  at.length = static_cast<std::uint32_t>(line.size());
  at.hash = std::hash<std::string_view>()(line);
  if (code.find('#') != std::string_view::npos)
    if (std::optional<std::string> included = include_name(line)) {
      at.include = static_cast<std::int32_t>(facts.includes.size());
      facts.includes.push_back(std::move(*included));
      return at;
    }
  StatementWords words = statement_words(line);
  if (std::optional<Definition> defined = definition_on(line, words)) {
    at.defines = true;
    at.definition = Span::of(defined->name);
    at.equate = defined->equate;
  }
  std::optional<Keyword> keyword = keyword_of(line, words);
  if (keyword) {
    at.keyword = keyword->position;
    at.mnemonic = keyword->mnemonic;
  }
  std::vector<Operand> operands;
  if (keyword && keyword->mnemonic) {
    std::uint8_t role = role_of(keyword->position);
    bool word_operand = false;
    if (role & (ROLE_BITS | ROLE_MOV)) {
      operands = operands_after(line, keyword->range.end);
      word_operand = (role & ROLE_MOV) && !operands.empty() && folded(operands[0].text) == "dptr";
    }
    at.takes_byte = !word_operand && !(role & ROLE_TARGET);
  }
  at.operands_from = static_cast<std::uint32_t>(keyword ? keyword->range.end : 0);
  at.words_begin = static_cast<std::uint32_t>(facts.words.size());
  for_each_name_word(line, [&](WordRange range) { facts.words.push_back(Span::of(range)); });
  at.words_end = static_cast<std::uint32_t>(facts.words.size());
  // The operands that a bit form takes as a bit, after the name words.
  if (keyword && keyword->mnemonic && (role_of(keyword->position) & ROLE_BITS)) {
    bool jump = keyword->word == "jb" || keyword->word == "jnb" || keyword->word == "jbc";
    for (const BitOperand& row : bit_operands) {
      if (keyword->word != row.mnemonic || operands.size() != row.operands) continue;
      // mov A,dir and the like: the other operand shows a byte form.
      if (row.operands == 2 && !jump && folded(operands[1 - row.bit].text) != "c") continue;
      const Operand& bit = operands[row.bit];
      std::size_t start = bit.range.start + (bit.text.rfind('/', 0) == 0 ? 1 : 0);
      facts.words.push_back(Span::of({start, bit.range.end}));
      ++at.bit_words;
    }
  }
  return at;
}

// A line of `before` taken over as it is, at its new place.
void keep_line(const LineFacts& old, const TextFacts& before, std::uint32_t number, std::uint32_t start,
               TextFacts& facts) {
  LineFacts at = old;
  at.number = number;
  at.start = start;
  if (old.include >= 0) {
    at.include = static_cast<std::int32_t>(facts.includes.size());
    facts.includes.push_back(before.includes[static_cast<std::size_t>(old.include)]);
  }
  at.words_begin = static_cast<std::uint32_t>(facts.words.size());
  facts.words.insert(facts.words.end(), before.words.begin() + old.words_begin,
                     before.words.begin() + old.words_end + old.bit_words);
  at.words_end = at.words_begin + (old.words_end - old.words_begin);
  facts.lines.push_back(at);
}

}  // namespace

std::shared_ptr<const TextFacts> read_text_facts(const std::string& text, const TextFacts* before) {
  auto facts = std::make_shared<TextFacts>();
  LineIndex index(text);
  // The lines that hold a statement, and the hash of each.
  struct Place {
    std::uint32_t number;
    std::uint32_t start;
    std::uint32_t length;
    std::size_t hash;
  };
  std::vector<Place> places;
  places.reserve(before ? before->lines.size() + 16 : index.line_count());
  for (std::size_t number = 1; number <= index.line_count(); ++number) {
    std::string_view line = index.line_text(text, number - 1);
    facts->longest_line = std::max(facts->longest_line, static_cast<std::uint32_t>(line.size()));
    std::string_view code = code_part(line);
    if (code.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    places.push_back({static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(index.line_start(number - 1)),
                      static_cast<std::uint32_t>(line.size()), before ? std::hash<std::string_view>()(line) : 0});
  }
  // The lines an edit left alone, at the start and at the end, keep their facts.
  std::size_t head = 0;
  std::size_t tail = 0;
  if (before) {
    auto same = [&](const Place& place, const LineFacts& old) {
      return place.length == old.length && place.hash == old.hash;
    };
    const std::vector<LineFacts>& old = before->lines;
    while (head < places.size() && head < old.size() && same(places[head], old[head])) ++head;
    while (tail < places.size() - head && tail < old.size() - head &&
           same(places[places.size() - 1 - tail], old[old.size() - 1 - tail]))
      ++tail;
  }
  facts->lines.reserve(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& place = places[i];
    if (i < head || i >= places.size() - tail) {
      std::size_t old = i < head ? i : before->lines.size() - (places.size() - i);
      keep_line(before->lines[old], *before, place.number, place.start, *facts);
      continue;
    }
    std::string_view line = std::string_view(text).substr(place.start, place.length);
    LineFacts at = read_line(line, code_part(line), *facts);
    at.number = place.number;
    at.start = place.start;
    facts->lines.push_back(at);
  }
  return facts;
}

// What add_findings does, in the steps FindingsInProgress takes apart.
class Findings {
 public:
  Findings(AssemblyResult& result, const std::string& main, const RunText& text, const FactsSource& facts)
      : result_(&result), main_(main), texts_(text), facts_(facts), names_(&result), table_(chip_table(result.chip)) {}

  void run() {
    for (Message& message : result_->messages) detail(message);
    scan();
    rest();
  }

  // The walk over the lines, which needs only the symbols and the files of
  // the run: the result the findings were made with holds no more.
  void first_step() { scan(); }
  // Whether `result` holds the symbols and files the first step read.
  [[nodiscard]] bool fits(const AssemblyResult& result) const {
    auto same = [](const Symbol& a, const Symbol& b) {
      return a.name == b.name && a.label == b.label && a.value == b.value && a.has_value == b.has_value &&
             a.text == b.text;
    };
    const AssemblyResult& early = *result_;
    return result.chip == early.chip && result.case_sensitive == early.case_sensitive &&
           result.files == early.files &&
           std::equal(result.symbols.begin(), result.symbols.end(), early.symbols.begin(), early.symbols.end(), same);
  }
  // The rest on the whole result, which fits: as run() would, the first
  // step's warnings after the details of the assembler's messages.
  void second_step(AssemblyResult& result) {
    std::vector<Message> found = std::move(result_->messages);
    result_ = &result;
    for (Message& message : result_->messages) detail(message);
    for (Message& message : found) result_->messages.push_back(std::move(message));
    rest();
  }

 private:
  void rest() {
    duplicates();
    warn_never_fitting();
    warn_unused_labels();
    warn_overlaps();
    repeat_on_include_lines();
  }

  // A definition: its file (one of the result's), its line, the name as written there.
  struct Place {
    const std::string* path;
    std::uint32_t line;
    std::string_view name;
  };
  struct Defined {
    std::uint32_t symbol;  // its place in the result's symbols
    Place place;
  };

  std::uint32_t number_of(const Symbol* symbol) const {
    return static_cast<std::uint32_t>(symbol - result_->symbols.data());
  }

  void detail(Message& message) {
    std::string_view line = texts_.line(message.path, message.line);
    if (line.empty()) return;
    std::optional<Keyword> keyword = keyword_of(line);
    std::vector<Operand> operands = keyword ? operands_after(line, keyword->range.end) : std::vector<Operand>();
    if (message.text == UNRESOLVED) {
      std::vector<std::string> unknown;
      for (WordRange range : name_words(line.substr(keyword ? keyword->range.end : 0))) {
        std::string word(text_of(line.substr(keyword ? keyword->range.end : 0), range));
        if (names_.find(word) || table_.lookup(word.c_str()) >= 0 || is_reserved(word)) continue;
        std::string what = word;
        for (int chip = 0; chip < CHIP_COUNT; ++chip)
          if (chip != result_->chip && chip_table(chip).lookup(word.c_str()) >= 0) {
            what +=
                " (a name of the " + std::string(chip_title(chip)) + ", not of the " + chip_title(result_->chip) + ")";
            break;
          }
        if (std::find(unknown.begin(), unknown.end(), what) == unknown.end()) unknown.push_back(what);
      }
      if (!unknown.empty()) {
        std::string list;
        for (const std::string& word : unknown) list += (list.empty() ? "" : ", ") + word;
        message.text += ": unknown " + list;
      } else if (keyword) {
        too_large(message, *keyword, operands);
      }
    } else if (message.text == OUT_OF_BOUNDS && keyword && !operands.empty()) {
      std::optional<std::uint16_t> target = value_of(operands.back().text, names_, table_);
      const Instruction* instruction = instruction_at(message.path, message.line);
      const InstructionForm* form =
          instruction && !instruction->bytes.empty() ? instruction_form(instruction->bytes[0]) : nullptr;
      if (target && instruction && form) {
        long distance = static_cast<long>(*target) - static_cast<long>(instruction->address + form->bytes);
        message.text += ": " + operands.back().text + " is " + std::to_string(distance < 0 ? -distance : distance) +
                        (distance < 0 ? " bytes back" : " bytes ahead") + ", a relative branch reaches " +
                        std::to_string(-BRANCH_BACK) + " back and " + std::to_string(BRANCH_FORWARD) + " ahead";
      }
    } else if (message.text == ILLEGAL_OPERAND && keyword) {
      too_large(message, *keyword, operands);
    }
  }

  // The immediate value above FFh, where the form takes a byte.
  void too_large(Message& message, const Keyword& keyword, const std::vector<Operand>& operands) {
    bool word_operand = keyword.word == "mov" && !operands.empty() && folded(operands[0].text) == "dptr";
    for (const Operand& operand : operands) {
      if (operand.text.empty() || operand.text[0] != '#' || word_operand) continue;
      std::optional<std::uint16_t> value = value_of(operand.text.substr(1), names_, table_);
      if (value && *value > 0xFF) {
        message.text += ": " + operand.text + " is " + hex(*value, 4) + ", more than a byte";
        return;
      }
    }
  }

  // A name defined twice: korvax counts a label's second definition but
  // names no line for it, and an EQU name's only at the second one. Each
  // definition is shown with the others.
  void duplicates() {
    // The names defined more than once, by symbol, each symbol's definitions
    // in the order they were read.
    std::vector<std::uint32_t> count(result_->symbols.size(), 0);
    for (const Defined& defined : definitions_) ++count[defined.symbol];
    std::vector<Defined> repeated;
    for (const Defined& defined : definitions_)
      if (count[defined.symbol] > 1) repeated.push_back(defined);
    std::stable_sort(repeated.begin(), repeated.end(),
                     [](const Defined& a, const Defined& b) { return a.symbol < b.symbol; });
    for (auto group = repeated.begin(); group != repeated.end();) {
      auto end = std::find_if(group, repeated.end(), [&](const Defined& d) { return d.symbol != group->symbol; });
      for (auto at = group; at != end; ++at) {
        std::string others;
        for (auto other = group; other != end; ++other)
          if (other != at) others += (others.empty() ? "" : ", ") + place(*other->place.path, main_, other->place.line);
        std::string detail = ": " + std::string(at->place.name) + ", also defined at " + others;
        const std::string& path = *at->place.path;
        std::uint32_t line = at->place.line;
        auto existing = std::find_if(result_->messages.begin(), result_->messages.end(), [&](const Message& message) {
          return message.path == path && message.line == line && message.text == DUPLICATE_LABEL;
        });
        if (existing != result_->messages.end())
          existing->text += detail;
        else
          result_->messages.push_back({path, line, DUPLICATE_LABEL + detail});
      }
      group = end;
    }
  }

  const Instruction* instruction_at(const std::string& path, std::uint32_t line) {
    if (by_line_.empty())
      for (const Instruction& instruction : result_->instructions)
        by_line_.emplace(std::make_pair(std::string(instruction.path), instruction.line), &instruction);
    auto found = by_line_.find({path, line});
    return found == by_line_.end() ? nullptr : found->second;
  }

  void warn(const std::string& path, std::uint32_t line, const std::string& text) {
    Message message{path, line, text};
    message.warning = true;
    result_->messages.push_back(std::move(message));
  }

  // One walk over every line the run read: the definitions, the #include
  // lines, the uses of the names, and the bit operands. What the lines say
  // without the assembly comes from facts read before, where there are some.
  void scan() {
    const std::string folder = folder_of(main_);
    label_uses_.assign(result_->symbols.size(), 0);
    equate_uses_.assign(result_->symbols.size(), {0, 0});
    for (const std::string& path : result_->files) {
      const TextFacts* facts = facts_ ? facts_(path) : nullptr;
      std::shared_ptr<const TextFacts> read_now;
      const Texts::File& file = texts_.file(path);
      if (!file.text) continue;
      if (!facts) {
        read_now = read_text_facts(*file.text);
        facts = read_now.get();
      }
      for (const LineFacts& at : facts->lines) {
        std::string_view line = std::string_view(*file.text).substr(at.start, at.length);
        std::uint32_t number = at.number;
        if (at.include >= 0) {
          std::string name = normalize_path(facts->includes[static_cast<std::size_t>(at.include)], folder);
          if (name != path) included_at_.emplace(name, std::make_pair(path, number));
          continue;
        }
        if (at.defines) {
          // Only names the tables hold: a line whose first word is no name is no definition.
          std::string_view name = text_of(line, at.definition.range());
          const Symbol* symbol = names_.find_held(name);
          if (symbol && symbol->label == !at.equate) definitions_.push_back({number_of(symbol), {&path, number, name}});
        }
        for (std::uint32_t i = at.words_end; i < at.words_end + at.bit_words; ++i)
          check_bit_operand(path, number, text_of(line, facts->words[i].range()));
        for (std::uint32_t i = at.words_begin; i < at.words_end; ++i) {
          WordRange range = facts->words[i].range();
          const Symbol* symbol = names_.find(text_of(line, range));
          if (!symbol) continue;
          bool definition = at.defines && at.definition.start == range.start;
          std::uint32_t index = number_of(symbol);
          if (symbol->label) {
            if (definition && !at.equate)
              label_definitions_.push_back({index, {&path, number, symbol->name}});
            else
              ++label_uses_[index];
          } else if (definition && at.equate) {
            equate_definitions_.push_back({index, {&path, number, symbol->name}});
          } else if (symbol->has_value && symbol->value > 0xFF && range.start >= at.operands_from) {
            auto& uses = equate_uses_[index];
            ++uses.first;
            if (at.takes_byte) ++uses.second;
          }
        }
      }
    }
  }

  // An operand taken as a bit that names a byte register of the chip.
  void check_bit_operand(const std::string& path, std::uint32_t number, std::string_view operand) {
    std::string word(operand);
    std::int16_t position = table_.lookup(word.c_str());
    if (position < 0 || sfr_kind(table_, position) != SFR_BYTE || names_.find(word)) return;
    warn(path, number,
         "Byte Register As Bit: " + word + " is a byte register; as a bit address it is " +
             hex(table_.values[position], 2));
  }

  void warn_never_fitting() {
    for (const Defined& defined : equate_definitions_) {
      auto [uses, byte_uses] = equate_uses_[defined.symbol];
      if (uses == 0 || uses != byte_uses) continue;
      const Symbol& symbol = result_->symbols[defined.symbol];
      warn(*defined.place.path, defined.place.line,
           "EQU Never Fits: " + symbol.name + " is " + hex(symbol.value, 4) + ", and every use of it takes a byte");
    }
  }

  // A line whose keyword is a directive (db, dw and the like), from the
  // facts read before where there are some.
  bool is_directive_line(std::string_view path, std::uint32_t number) {
    // The instructions' paths view a few strings, one after another.
    bool same = last_lines_ && ((path.data() == last_path_view_ && path.size() == last_lines_path_->size()) ||
                                *last_lines_path_ == path);
    if (!same) {
      auto found = lines_by_number_.find(path);
      if (found == lines_by_number_.end()) {
        std::vector<const LineFacts*> lines;
        if (const TextFacts* facts = facts_ ? facts_(std::string(path)) : nullptr) {
          lines.assign(facts->lines.empty() ? 0 : facts->lines.back().number + 1, nullptr);
          for (const LineFacts& at : facts->lines) lines[at.number] = &at;
          lines.push_back(nullptr);  // marks the facts as there, also for an empty text
        }
        found = lines_by_number_.emplace(std::string(path), std::move(lines)).first;
      }
      last_lines_path_ = &found->first;
      last_path_view_ = path.data();
      last_lines_ = &found->second;
    }
    if (last_lines_->empty()) {
      std::optional<Keyword> keyword = keyword_of(texts_.line(std::string(path), number));
      return keyword && !keyword->mnemonic;
    }
    const LineFacts* at = number < last_lines_->size() ? (*last_lines_)[number] : nullptr;
    return at && at->keyword >= 0 && !at->mnemonic;
  }

  void warn_overlaps() {
    std::vector<const Instruction*> owner(ADDRESS_SPACE, nullptr);
    for (const Instruction& instruction : result_->instructions) {
      bool data = is_directive_line(instruction.path, instruction.line);
      std::size_t length = data ? instruction.span : instruction.bytes.size();
      if (instruction.address + length > ADDRESS_SPACE)
        warn(std::string(instruction.path), instruction.line,
             "Code Wraps: the bytes from " + hex(instruction.address, 4) + " run past FFFFh to 0000h");
      const Instruction* earlier = nullptr;
      for (std::size_t i = 0; i < length; ++i) {
        const Instruction*& slot = owner[(instruction.address + i) % ADDRESS_SPACE];
        if (slot && !earlier) earlier = slot;
        slot = &instruction;
      }
      if (earlier)
        warn(std::string(instruction.path), instruction.line,
             "Overlapping Code: " + hex(instruction.address, 4) + " already holds the code of " +
                 place(std::string(earlier->path), main_, earlier->line));
    }
  }

  void warn_unused_labels() {
    for (const Defined& defined : label_definitions_)
      if (!label_uses_[defined.symbol])
        warn(*defined.place.path, defined.place.line,
             "Unused Label: " + result_->symbols[defined.symbol].name + " is never used");
  }

  // Each message of an included file also on the #include line that read
  // the file, and on the lines that read that one, up to the main file.
  void repeat_on_include_lines() {
    std::vector<Message> added;
    for (const Message& message : result_->messages) {
      if (message.path == main_) continue;
      std::string from = message.path;
      std::set<std::string> seen;
      std::string name = place(message.path, main_, message.line);
      for (auto up = included_at_.find(from); up != included_at_.end() && seen.insert(from).second;
           up = included_at_.find(from)) {
        Message repeated{up->second.first, up->second.second, "in " + name + ": " + message.text};
        repeated.warning = message.warning;
        added.push_back(std::move(repeated));
        from = up->second.first;
      }
    }
    for (Message& message : added) result_->messages.push_back(std::move(message));
  }

  AssemblyResult* result_;  // the early one of a first step, then the whole one
  const std::string& main_;
  Texts texts_;
  const FactsSource& facts_;
  SymbolIndex names_;
  const SfrTable& table_;
  std::map<std::pair<std::string, std::uint32_t>, const Instruction*> by_line_;
  std::map<std::string, std::vector<const LineFacts*>, std::less<>> lines_by_number_;  // by path, empty without facts
  const std::string* last_lines_path_ = nullptr;
  const char* last_path_view_ = nullptr;  // the characters the last path asked for viewed
  const std::vector<const LineFacts*>* last_lines_ = nullptr;
  // What scan() finds.
  // Symbols are counted by their place in the result's symbols.
  std::vector<Defined> definitions_;  // of every name in the tables, for the duplicates
  std::map<std::string, std::pair<std::string, std::uint32_t>> included_at_;  // file -> includer, line
  std::vector<Defined> label_definitions_;
  std::vector<std::uint32_t> label_uses_;
  std::vector<Defined> equate_definitions_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> equate_uses_;  // (uses, uses that take a byte)
};

void add_findings(AssemblyResult& result, const std::string& main, const RunText& text, const FactsSource& facts) {
  Findings(result, main, text, facts).run();
}

FindingsInProgress::FindingsInProgress(AssemblyResult early, std::string main, RunText text, FactsSource facts)
    : early_(std::move(early)), main_(std::move(main)), text_(std::move(text)), facts_(std::move(facts)),
      findings_(std::make_unique<Findings>(early_, main_, text_, facts_)) {
  findings_->first_step();
}

FindingsInProgress::~FindingsInProgress() = default;

void FindingsInProgress::finish(AssemblyResult& result) {
  if (findings_->fits(result))
    findings_->second_step(result);
  else
    add_findings(result, main_, text_, facts_);
}

}  // namespace lsp
