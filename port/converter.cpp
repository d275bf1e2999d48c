#include "port/converter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>

#include "lexicon/keyword_lists.h"
#include "passes/dispatcher.h"
#include "port/derivative_sfrs.h"
#include "port/value_evaluator.h"
#include "symbols/evaluator.h"

const char* const UNCONVERTED_MARK = ";korvax-port: not converted: ";

namespace {

// The characters of a line before its newline that korvax reads as one line:
// it reads TEXT_SIZE - 1 at a time, the newline included, so a longer line
// goes on as a line of its own and every line number after it moves.
constexpr std::size_t KORVAX_LINE_LIMIT = TEXT_SIZE - 2;

enum Action {
  ACT_ORG,
  ACT_DB,
  ACT_DW,
  ACT_DS,
  ACT_EQU,       // name EQU value
  ACT_DEFINE,    // name BIT/DATA/IDATA/XDATA/CODE value
  ACT_DOT_EQU,   // .equ name, value
  ACT_DOT_FLAG,  // .flag name, bit
  ACT_END,
  ACT_DROP,  // USING, NAME
  ACT_CSEG,
  ACT_REFUSE,
};

struct DirectiveRow {
  const char* word;
  Action action;
  const char* refusal;  // why, for ACT_REFUSE; for ACT_DROP why korvax needs none
};

constexpr const char* MACRO = "macros are not converted: expand the macro by hand";
constexpr const char* DEFINE =
    "a #define with parameters or without a text is not converted: write what it stands for at each use";
constexpr const char* CONDITIONAL = "conditional assembly is not converted: keep the lines you need";
constexpr const char* SEGMENTS = "relocatable segments are not converted: place the code with CSEG AT or ORG";
constexpr const char* MODULES = "separate modules are not converted: korvax assembles one program";
constexpr const char* INCLUDES = "included files are not converted: convert the file too and include it with #include";

// Words that begin a statement, after an optional label.
// clang-format off
constexpr DirectiveRow statement_directives[] = {
    {".byte", ACT_DB, nullptr},       {".db", ACT_DB, nullptr},          {".ds", ACT_DS, nullptr},
    {".dw", ACT_DW, nullptr},         {".end", ACT_END, nullptr},        {".equ", ACT_DOT_EQU, nullptr},
    {".flag", ACT_DOT_FLAG, nullptr}, {".org", ACT_ORG, nullptr},        {".skip", ACT_DS, nullptr},
    {".word", ACT_DW, nullptr},       {"bseg", ACT_REFUSE, SEGMENTS},    {"cseg", ACT_CSEG, nullptr},
    {"db", ACT_DB, nullptr},          {"dbit", ACT_REFUSE, SEGMENTS},    {"ds", ACT_DS, nullptr},
    {"dseg", ACT_REFUSE, SEGMENTS},   {"dw", ACT_DW, nullptr},           {"else", ACT_REFUSE, CONDITIONAL},
    {"end", ACT_END, nullptr},        {"endif", ACT_REFUSE, CONDITIONAL}, {"endm", ACT_REFUSE, MACRO},
    {"exitm", ACT_REFUSE, MACRO},     {"extern", ACT_REFUSE, MODULES},   {"extrn", ACT_REFUSE, MODULES},
    {"if", ACT_REFUSE, CONDITIONAL},  {"ifdef", ACT_REFUSE, CONDITIONAL}, {"ifndef", ACT_REFUSE, CONDITIONAL},
    {"include", ACT_REFUSE, INCLUDES}, {"irp", ACT_REFUSE, MACRO},       {"irpc", ACT_REFUSE, MACRO},
    {"iseg", ACT_REFUSE, SEGMENTS},   {"local", ACT_REFUSE, MACRO},      {"name", ACT_DROP, "korvax assembles one module, unnamed"},
    {"org", ACT_ORG, nullptr},        {"public", ACT_REFUSE, MODULES},   {"rept", ACT_REFUSE, MACRO},
    {"rseg", ACT_REFUSE, SEGMENTS},   {"using", ACT_DROP, "korvax has no AR0-AR7 names; the bank is chosen through PSW"},
    {"xseg", ACT_REFUSE, SEGMENTS},
};
// clang-format on

// Words that follow the name they define.
// clang-format off
constexpr DirectiveRow definition_directives[] = {
    {"bit", ACT_DEFINE, nullptr},    {"code", ACT_DEFINE, nullptr},
    {"data", ACT_DEFINE, nullptr},   {"equ", ACT_EQU, nullptr},
    {"idata", ACT_DEFINE, nullptr},  {"macro", ACT_REFUSE, MACRO},
    {"reg", ACT_REFUSE, "korvax cannot give a register another name: write the register"},
    {"segment", ACT_REFUSE, SEGMENTS},
    {"set", ACT_REFUSE, "SET redefines a name, and korvax defines each name once: use one name per value"},
    {"xdata", ACT_DEFINE, nullptr},
};
// clang-format on

// Standard register-definition files, known without reading them: their
// include line is dropped. Those of the 8051/8052 name only SFRs of korvax's
// 8031/8032 set; a derivative's file selects that derivative's column of the
// derivatives' table (its data sheet's SFR map) unless --derivative names one.
struct RegisterFile {
  const char* name;  // lower case
  int derivative;
};
// clang-format off
constexpr RegisterFile register_files[] = {
    {"8051.inc", DERIVATIVE_NONE},          {"8052.inc", DERIVATIVE_NONE},
    {"reg51.inc", DERIVATIVE_NONE},         {"reg52.inc", DERIVATIVE_NONE},
    {"reg51.h", DERIVATIVE_NONE},           {"reg52.h", DERIVATIVE_NONE},
    {"at89x51.inc", DERIVATIVE_NONE},       {"at89x52.inc", DERIVATIVE_NONE},
    {"at89s52.inc", DERIVATIVE_AT89S52},    {"at89s52.h", DERIVATIVE_AT89S52},
    {"at89s8253.inc", DERIVATIVE_AT89S8253}, {"at89s8253.h", DERIVATIVE_AT89S8253},
    {"ds89c4x0.inc", DERIVATIVE_DS89C4X0},  {"ds89c450.inc", DERIVATIVE_DS89C4X0},
    {"ds89c430.inc", DERIVATIVE_DS89C4X0},  {"reg420.inc", DERIVATIVE_DS89C4X0},
    {"p89v51rd2.inc", DERIVATIVE_P89V51},   {"p89v51rx2.inc", DERIVATIVE_P89V51},
    {"p89v51rd2.h", DERIVATIVE_P89V51},     {"p89v51.inc", DERIVATIVE_P89V51},
    {"at89c51rc.inc", DERIVATIVE_AT89C51RC}, {"at89c51rc.h", DERIVATIVE_AT89C51RC},
    {"at89s53.inc", DERIVATIVE_AT89S53},    {"at89s53.h", DERIVATIVE_AT89S53},
    {"reg_mpc82g516.h", DERIVATIVE_MPC82G516}, {"mpc82g516.h", DERIVATIVE_MPC82G516},
    {"mpc82g516.inc", DERIVATIVE_MPC82G516}, {"stc89c5xrc.h", DERIVATIVE_STC89},
    {"stc89.h", DERIVATIVE_STC89},          {"stc89c52rc.h", DERIVATIVE_STC89},
    // ASEM-51's register files
    {"8051.mcu", DERIVATIVE_NONE},          {"8052.mcu", DERIVATIVE_NONE},
    {"89s52.mcu", DERIVATIVE_AT89S52},      {"89s8253.mcu", DERIVATIVE_AT89S8253},
    {"89c51rc.mcu", DERIVATIVE_AT89C51RC},  {"89s53.mcu", DERIVATIVE_AT89S53},
};
// clang-format on

// The $MOD controls of chips whose SFRs korvax's 8031/8032 set holds.
constexpr const char* known_mod_controls[] = {"mod51", "mod52", "mod31", "mod32", "nomod51", "nomod52"};

// The $MOD controls of the Siemens chips that korvax's other sets are made
// for: without a chip option, the control chooses the set.
struct ModChip {
  const char* control;
  const SfrTable& (*table)();
  const char* name;
};
// clang-format off
constexpr ModChip mod_chips[] = {
    {"mod515", sfr_table_80535, "80535"}, {"mod535", sfr_table_80535, "80535"},
    {"mod517", sfr_table_80537, "80537"}, {"mod537", sfr_table_80537, "80537"},
};
// clang-format on

// The longest form of each mnemonic, by position in mnemonic_table: the bound
// that decides whether a short branch provably reaches.
constexpr std::uint8_t longest_form[] = {
    2, 2, 2, 2, 3, 3, 2, 2,  // acall add addc ajmp anl cjne clr cpl
    1, 2, 1, 3, 2, 3, 3, 2,  // da dec div djnz inc jb jbc jc
    1, 3, 2, 2, 2, 3, 3, 3,  // jmp jnb jnc jnz jz lcall ljmp mov
    1, 1, 1, 1, 3, 2, 2, 1,  // movc movx mul nop orl pop push ret
    1, 1, 1, 1, 1, 2, 2, 2,  // reti rl rlc rr rrc setb sjmp subb
    1, 2, 1, 3,              // swap xch xchd xrl
};
static_assert(std::size(longest_form) == 44);

constexpr int GENERIC_CALL = 100;  // CALL: no korvax mnemonic
constexpr int GENERIC_JUMP = 101;  // JMP to an address, not @A+DPTR
constexpr std::uint8_t LONG_FORM_SIZE = 3;
constexpr std::uint8_t SJMP_SIZE = 2;
constexpr unsigned FIRST_PAGE_END = 0x800;

enum StatementKind { ST_EMPTY, ST_DOLLAR_CONTROL, ST_HASH, ST_LABEL_ONLY, ST_INSTRUCTION, ST_DIRECTIVE, ST_UNKNOWN };

struct Statement {
  StatementKind kind = ST_EMPTY;
  std::size_t label = std::string::npos;    // token of the label (or defined name)
  std::size_t keyword = std::string::npos;  // token of the mnemonic or directive
  int mnemonic = -1;
  const DirectiveRow* directive = nullptr;
};

struct Line {
  std::string text;    // without its line end
  std::string ending;  // "\n", "\r\n" or "" for a last line without one
  ScannedLine scanned;
  Statement statement;
  std::size_t file = 0;                          // index into the program's files
  std::size_t number = 0;                        // 1-based line number within its file
  std::size_t include_file = std::string::npos;  // the file an include line brings in
  std::string include_error;                     // why an include line is not followed
  std::string c_form;                            // "sfr P0 = 0x80" as written, now "P0 EQU 0x80"
  // What the conditional parts, SET values and register names made of the
  // line before its conversion.
  enum { KEPT, DROPPED, NOT_ASSEMBLED } pre = KEPT;
  std::vector<std::string> pre_notes;  // reported on the line
  std::string refusal;                 // why the line is refused, when the general reason says too little
};

// korvax opens at most this many files at once, the main file counted.
constexpr std::size_t KORVAX_OPEN_FILES = 16;

const DirectiveRow* find_row(const DirectiveRow* begin, const DirectiveRow* end, const std::string& lower) {
  for (const DirectiveRow* row = begin; row != end; ++row)
    if (lower == row->word) return row;
  return nullptr;
}

const DirectiveRow* statement_directive(const std::string& lower) {
  return find_row(std::begin(statement_directives), std::end(statement_directives), lower);
}
const DirectiveRow* definition_directive(const std::string& lower) {
  return find_row(std::begin(definition_directives), std::end(definition_directives), lower);
}

bool is_punct(const Token& token, char c) { return token.kind == TOKEN_PUNCT && token.text[0] == c; }

// Writes `text` over token `at`; the blanks after it (after a label's colon)
// shrink or grow by the difference, so that the columns behind stay put.
void replace_keeping_columns(std::vector<Token>& tokens, std::size_t at, const std::string& text) {
  const long difference = static_cast<long>(text.size()) - static_cast<long>(tokens[at].text.size());
  tokens[at].text = text;
  std::size_t next = at + 1;
  if (next < tokens.size() && is_punct(tokens[next], ':')) ++next;
  if (next >= tokens.size() || tokens[next].kind != TOKEN_BLANK) return;
  std::string& blanks = tokens[next].text;
  if (blanks.find_first_not_of(' ') != std::string::npos) return;
  if (difference < 0)
    blanks.append(static_cast<std::size_t>(-difference), ' ');
  else
    blanks.resize(static_cast<std::size_t>(std::max<long>(1, static_cast<long>(blanks.size()) - difference)));
}

std::vector<std::size_t> non_blank(const std::vector<Token>& tokens) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind != TOKEN_BLANK) at.push_back(i);
  return at;
}

bool is_keyword_start(const std::string& lower) {
  return mnemonic_table.lookup(lower.c_str()) >= 0 || lower == "call" || statement_directive(lower);
}

Statement parse_statement(const std::vector<Token>& tokens) {
  Statement st;
  const std::vector<std::size_t> at = non_blank(tokens);
  if (at.empty()) return st;
  const Token& first = tokens[at[0]];
  if (is_punct(first, '$') && at[0] + 1 < tokens.size() && tokens[at[0] + 1].kind == TOKEN_WORD) {
    st.kind = ST_DOLLAR_CONTROL;
    st.keyword = at[0] + 1;
    return st;
  }
  if (is_punct(first, '#')) {
    st.kind = ST_HASH;
    return st;
  }
  std::size_t pos = 0;
  if (first.kind == TOKEN_WORD && at.size() > 1) {
    const Token& second = tokens[at[1]];
    const std::string second_lower = lower_case(second.text);
    if (is_punct(second, ':')) {
      st.label = at[0];
      pos = 2;
    } else if (second.kind == TOKEN_WORD && definition_directive(second_lower) &&
               (!is_keyword_start(lower_case(first.text)) || (at.size() > 2 && !is_punct(tokens[at[2]], ',')))) {
      // "inc EQU 5" defines inc; "SJMP code" and "MOV data,a" use a name.
      st.label = at[0];
      st.keyword = at[1];
      st.directive = definition_directive(second_lower);
      st.kind = ST_DIRECTIVE;
      return st;
    } else if (second.kind == TOKEN_WORD && !is_keyword_start(lower_case(first.text)) &&
               is_keyword_start(second_lower)) {
      st.label = at[0];  // a label without its colon
      pos = 1;
    }
  }
  if (pos >= at.size()) {
    st.kind = ST_LABEL_ONLY;
    return st;
  }
  const Token& word = tokens[at[pos]];
  st.keyword = at[pos];
  const std::string lower = lower_case(word.text);
  if (word.kind != TOKEN_WORD) {
    st.kind = ST_UNKNOWN;
    return st;
  }
  const std::int16_t mnemonic = mnemonic_table.lookup(lower.c_str());
  if (mnemonic >= 0 || lower == "call") {
    st.kind = ST_INSTRUCTION;
    st.mnemonic = mnemonic >= 0 ? mnemonic : GENERIC_CALL;
    if (lower == "jmp") {
      std::string rest;
      for (std::size_t i = at[pos] + 1; i < tokens.size(); ++i)
        if (tokens[i].kind != TOKEN_BLANK) rest += tokens[i].text;
      if (rest.empty() || rest[0] != '@') st.mnemonic = GENERIC_JUMP;
    }
    return st;
  }
  st.directive = statement_directive(lower);
  st.kind = st.directive ? ST_DIRECTIVE : ST_UNKNOWN;
  return st;
}

// The operand tokens of a statement: everything after the keyword.
std::vector<Token> operands_of(const Line& line) {
  const auto& code = line.scanned.code;
  return std::vector<Token>(code.begin() + static_cast<long>(line.statement.keyword) + 1, code.end());
}

std::string trimmed(const std::vector<Token>& tokens) {
  std::string text = join_tokens(tokens);
  const std::size_t first = text.find_first_not_of(" \t\f\v");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\f\v");
  return text.substr(first, last - first + 1);
}

// The name of ".equ name, value": the item's one word, or "".
std::string defined_name(const std::vector<Token>& item) {
  const std::vector<std::size_t> at = non_blank(item);
  return at.size() == 1 && item[at[0]].kind == TOKEN_WORD ? item[at[0]].text : "";
}

// The value of a number token (bit forms give the bit's address).
bool number_value(const Token& token, unsigned& value) {
  std::string out, why;
  std::uint16_t number = 0;
  if (korvax_number(token.text, out, why, number) == NUMBER_INVALID) return false;
  value = number;
  return true;
}

// The value of an operand that is one number (or a name of one), for the
// reach bound; false otherwise.
bool known_value(const std::vector<Token>& tokens, const NameBook& book, unsigned& value,
                 std::size_t before_line = std::string::npos) {
  const std::vector<std::size_t> at = non_blank(tokens);
  if (at.size() != 1) return false;
  const Token& token = tokens[at[0]];
  if (token.kind == TOKEN_NUMBER) return number_value(token, value);
  if (token.kind == TOKEN_WORD) {
    const std::string lower = lower_case(token.text);
    auto found = book.values.find(lower);
    if (found == book.values.end()) return false;
    auto at = book.defined_at.find(lower);
    if (before_line != std::string::npos && (at == book.defined_at.end() || at->second >= before_line)) return false;
    value = found->second;
    return true;
  }
  return false;
}

// Bytes a data statement holds.
unsigned data_size(const std::vector<Token>& operands, bool words) {
  unsigned size = 0;
  for (const auto& item : split_items(operands)) {
    const std::vector<std::size_t> at = non_blank(item);
    if (at.empty()) continue;
    const Token& token = item[at[0]];
    if (!words && at.size() == 1 && (token.kind == TOKEN_STRING || token.kind == TOKEN_CHARS))
      size += static_cast<unsigned>(token.value.size());
    else
      size += words ? 2 : 1;
  }
  return size;
}

// Macro bodies and conditional parts: every line from the opening word to
// the closing one belongs to a construct that is refused as a whole.
class BlockTracker {
 public:
  // The line number that opened the construct the line lies in, or 0. The
  // opening and the closing lines themselves are refused by their words.
  std::size_t inside(const Line& line) {
    const std::string word = block_word(line);
    if (depth_ > 0) {
      if (word == closing_) {
        if (--depth_ == 0) return 0;
      } else if (opens(word) && closing_of(word) == closing_) {
        ++depth_;
      }
      return depth_ > 0 ? opened_ : 0;
    }
    if (opens(word)) {
      depth_ = 1;
      closing_ = closing_of(word);
      opened_ = line_number_of(line);
    }
    return 0;
  }
  void start(const Line* first) { first_line_ = first; }
  const char* kind() const { return closing_ == "endm" ? "macro" : "conditional part"; }

 private:
  static bool opens(const std::string& word) { return !closing_of(word).empty(); }
  static std::string closing_of(const std::string& word) {
    if (word == "macro" || word == "rept" || word == "irp" || word == "irpc") return "endm";
    if (word == "if" || word == "ifdef" || word == "ifndef") return "endif";
    return "";
  }
  static std::string block_word(const Line& line) {
    const Statement& st = line.statement;
    if (st.keyword == std::string::npos || st.keyword >= line.scanned.code.size()) return "";
    return lower_case(line.scanned.code[st.keyword].text);
  }
  std::size_t line_number_of(const Line& line) const { return static_cast<std::size_t>(&line - first_line_) + 1; }

  const Line* first_line_ = nullptr;
  int depth_ = 0;
  std::string closing_;
  std::size_t opened_ = 0;
};

// True when some line of a converted text has code before its comment (a
// converted line holds ";" only where its comment begins).
bool holds_statement(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    for (std::size_t i = start; i < end && text[i] != ';'; ++i)
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\f' && text[i] != '\v') return true;
    start = end + 1;
  }
  return false;
}

// "#define NAME ...": the name it defines.
bool defined_by_define(const std::vector<Token>& code, std::string& name) {
  const std::vector<std::size_t> at = non_blank(code);
  if (at.size() < 3 || !is_punct(code[at[0]], '#') || at[1] != at[0] + 1 || lower_case(code[at[1]].text) != "define" ||
      code[at[2]].kind != TOKEN_WORD || code[at[2]].text.find('.') != std::string::npos)
    return false;
  name = code[at[2]].text;
  return true;
}

// "#define NAME text" with a name and a text, and no parameters.
bool simple_define(const std::vector<Token>& code, std::string& name, std::string& text) {
  const std::vector<std::size_t> at = non_blank(code);
  if (at.size() < 4 || !defined_by_define(code, name) || at[3] == at[2] + 1)
    return false;  // "#define F(x) ..." has its parenthesis right after the name
  text = trimmed(std::vector<Token>(code.begin() + static_cast<long>(at[3]), code.end()));
  return true;
}

// The #define names of `line` written as their texts (case as C's
// preprocessor takes it: exactly as defined), again in what they give, a few
// rounds deep.
template <typename LineName>
void written_out_defines(Line& line, const std::map<std::string, std::pair<std::string, std::size_t>>& defines,
                         const LineName& own_line) {
  for (int round = 0; round < 8; ++round) {
    bool changed = false;
    std::string text;
    for (const Token& token : line.scanned.code) {
      // C reads LED.0 as LED and .0: the name before a dot stands alone.
      const std::string head = token.text.substr(0, token.text.find('.'));
      const auto found = token.kind == TOKEN_WORD ? defines.find(head) : defines.end();
      if (found == defines.end()) {
        text += token.text;
        continue;
      }
      line.pre_notes.push_back(head + " written as " + found->second.first + ", its #define on line " +
                               own_line(found->second.second));
      text += found->second.first + token.text.substr(head.size());
      changed = true;
    }
    if (!changed) return;
    bool in_comment = false;
    line.scanned.code = scan_line(text, in_comment).code;
    line.statement = parse_statement(line.scanned.code);
  }
}

// Macros expanded in place: MACRO ... ENDM (with LOCAL and EXITM), MAC ...
// ENDMAC with %0..%9, and REPT, IRP and IRPC. A definition and a call stay as
// comments; the lines of an expansion follow the call and are reported at
// its line.
class MacroExpander {
 public:
  explicit MacroExpander(std::set<std::string> words) : words_(std::move(words)) {}

  std::vector<Line> run(std::vector<Line>& lines) {
    std::vector<Line> result;
    process(lines, 0, result);
    return result;
  }

 private:
  struct Macro {
    std::vector<std::string> params;  // lower case
    std::vector<std::string> locals;  // lower case
    std::vector<Line> body;
    bool percent = false;  // MAC form: %0..%9 stand for the operands
  };
  static constexpr int DEPTH_LIMIT = 16;
  static constexpr std::size_t LINE_LIMIT = 65535;     // korvax reads at most this many lines
  static constexpr std::size_t TEXT_LIMIT = 1u << 20;  // 1 MiB of expanded text: no program needs more

  static std::string keyword_of(const Line& line) {
    const Statement& st = line.statement;
    if (st.keyword == std::string::npos || st.keyword >= line.scanned.code.size()) return "";
    return lower_case(line.scanned.code[st.keyword].text);
  }
  static bool opens_block(const std::string& word) {
    return word == "macro" || word == "rept" || word == "irp" || word == "irpc";
  }
  static std::vector<Token> operands(const Line& line) { return operands_of(line); }
  // A MAC macro may be called as name(a, b): the parentheses round all the
  // operands are the call's, not the first operand's.
  static std::vector<Token> call_operands(std::vector<Token> tokens, const Macro& macro) {
    if (!macro.percent || tokens.size() < 2 || !is_punct(tokens.front(), '(') || !is_punct(tokens.back(), ')'))
      return tokens;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (is_punct(tokens[i], '(')) ++depth;
      if (is_punct(tokens[i], ')') && --depth == 0) return tokens;  // (a)+(b): not one group
    }
    return std::vector<Token>(tokens.begin() + 1, tokens.end() - 1);
  }

  // The operands of a call or an IRP list: split at commas, blanks trimmed,
  // <...> undone.
  static std::vector<std::string> arguments(const std::vector<Token>& tokens) {
    std::vector<std::string> out;
    std::string text = trimmed(tokens);
    std::string item;
    int angle = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text[i] : ',';
      if (c == '<' && angle++ == 0 && trimmed_text(item).empty()) continue;
      if (c == '>' && angle > 0 && --angle == 0) continue;
      if (c == ',' && angle == 0) {
        out.push_back(trimmed_text(item));
        item.clear();
        continue;
      }
      item += c;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
  }
  static std::string trimmed_text(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }

  Line made_line(const Line& call, const std::string& text) {
    ++made_;
    made_text_ += text.size();
    Line line;
    line.text = text;
    line.ending = call.ending.empty() ? "\n" : call.ending;
    line.file = call.file;
    line.number = call.number;
    bool in_comment = false;
    line.scanned = scan_line(text, in_comment);
    line.statement = parse_statement(line.scanned.code);
    return line;
  }

  static void as_comment(Line& line, const std::string& note) {
    line.pre = Line::NOT_ASSEMBLED;
    if (!note.empty()) line.pre_notes.push_back(note);
  }

  // The index of the line that closes the block opened at `from`, or npos.
  static std::size_t block_end(const std::vector<Line>& lines, std::size_t from, const std::string& closing) {
    int depth = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::string word = keyword_of(lines[i]);
      if (closing == "endm" && opens_block(word)) ++depth;
      if (word == closing && (closing != "endm" || --depth == 0)) return i;
    }
    return std::string::npos;
  }

  std::string unique(const std::string& base) {
    std::string name = base;
    for (int n = 2; words_.count(lower_case(name)); ++n) name = base + "_" + std::to_string(n);
    words_.insert(lower_case(name));
    return name;
  }

  // One body line with the parameters, the locals and %n written out.
  std::string substituted(const Line& body, const Macro& macro, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& locals) {
    std::vector<Token> tokens = body.scanned.code;
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& token = tokens[i];
      if (is_punct(token, '&')) continue;  // joins a parameter to its neighbours
      if (macro.percent && is_punct(token, '%') && i + 1 < tokens.size() && tokens[i + 1].kind == TOKEN_NUMBER &&
          tokens[i + 1].text.size() == 1) {
        const std::size_t n = static_cast<std::size_t>(tokens[i + 1].text[0] - '0');
        text += n < args.size() ? args[n] : "";
        ++i;
        continue;
      }
      if (token.kind != TOKEN_WORD) {
        text += token.text;
        continue;
      }
      const std::size_t dot = token.text.find('.', 1);
      const std::string head = lower_case(token.text.substr(0, dot));
      const std::string tail = dot == std::string::npos ? "" : token.text.substr(dot);
      const auto param = std::find(macro.params.begin(), macro.params.end(), head);
      if (param != macro.params.end()) {
        const std::size_t n = static_cast<std::size_t>(param - macro.params.begin());
        text += (n < args.size() ? args[n] : "") + tail;
      } else if (const auto local = locals.find(head); local != locals.end()) {
        text += local->second + tail;
      } else {
        text += token.text;
      }
    }
    return text + body.scanned.comment;
  }

  // Appends the expansion of `macro` with `args` for `call`; "" or why not.
  std::string expand(const Macro& macro, const std::vector<std::string>& args, const Line& call, int depth,
                     std::vector<Line>& result, std::size_t at) {
    if (overflowed_ || result.size() > LINE_LIMIT || made_ > LINE_LIMIT || made_text_ > TEXT_LIMIT) {
      overflowed_ = true;
      return runaway_message();
    }
    std::map<std::string, std::string> locals;
    for (const std::string& local : macro.locals) {
      locals[local] = unique(local + "_" + std::to_string(++count_));
      result[at].pre_notes.push_back("LOCAL " + local + " written as " + locals[local] + " in this expansion");
    }
    std::vector<Line> lines;
    int conditional = 0;
    for (const Line& body : macro.body) {
      const std::string word = keyword_of(body);
      if (word == "if" || word == "ifdef" || word == "ifndef") ++conditional;
      if (word == "endif") --conditional;
      if (word == "exitm") {
        if (conditional == 0) break;
        return "EXITM inside a conditional part of the macro is not converted: expand the macro by hand";
      }
      std::string text = substituted(body, macro, args, locals);
      if (text.size() > KORVAX_LINE_LIMIT)
        return "the expansion makes a line of " + std::to_string(text.size()) + " characters; korvax reads at most " +
               std::to_string(KORVAX_LINE_LIMIT);
      lines.push_back(made_line(call, text));
    }
    process(lines, depth + 1, result);
    return "";
  }

  // The line at `index` of the result refused after all, with the `more`
  // lines of its block after it given back to the refusals as they stood.
  static void refuse(std::vector<Line>& result, std::size_t index, const std::string& why, std::size_t more = 0) {
    result.resize(std::max(result.size(), index + 1));
    for (std::size_t k = index; k <= index + more && k < result.size(); ++k) {
      result[k].pre = Line::KEPT;
      result[k].pre_notes.clear();
    }
    result[index].refusal = why;
  }

  void process(std::vector<Line>& lines, int depth, std::vector<Line>& result) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t start = result.size(), first = i;
      handle(lines, i, depth, result);
      if (depth == 0 && (result.size() > LINE_LIMIT || (overflowed_ && result.size() > start + i - first + 1))) {
        // Nothing of a runaway expansion is kept: the lines that made it
        // are refused, and every later expansion is refused at once.
        const std::size_t consumed = i - first + 1;
        result.resize(start + consumed);
        refuse(result, start, runaway_message(), consumed - 1);
        overflowed_ = true;
      }
    }
  }

  static std::string runaway_message() {
    return "the macros expand to more than " + std::to_string(LINE_LIMIT) +
           " lines (which korvax cannot read) or 1 MiB of text: a macro expands without end";
  }

  // One line of `lines` (or the block it opens: `i` moves to its end).
  void handle(std::vector<Line>& lines, std::size_t& i, int depth, std::vector<Line>& result) {
    if (result.size() > LINE_LIMIT) {
      overflowed_ = true;  // refused by process() at the top
      return;
    }
    Line& line = lines[i];
    const std::string word = keyword_of(line);
    const Statement& st = line.statement;
    if (line.pre != Line::KEPT) {
      result.push_back(std::move(line));
      return;
    }
    // MAC name ... ENDMAC, or name MAC ... ENDMAC.
    const bool named_mac = st.kind == ST_UNKNOWN && st.label == std::string::npos && word != "mac" &&
                           lower_case(trimmed(operands(line))) == "mac";
    const bool mac_form = (word == "mac" && st.kind == ST_UNKNOWN) || named_mac;
    if ((word == "macro" && st.kind == ST_DIRECTIVE && st.label != std::string::npos) || mac_form ||
        ((word == "rept" || word == "irp" || word == "irpc") && st.kind == ST_DIRECTIVE)) {
      const std::size_t end = block_end(lines, i, mac_form ? "endmac" : "endm");
      if (end == std::string::npos) {
        result.push_back(std::move(line));  // refused as it stands
        return;
      }
      Macro macro;
      macro.percent = mac_form;
      std::string name;
      const std::vector<std::string> items = arguments(operands(line));
      if (word == "macro") {
        name = lower_case(line.scanned.code[st.label].text);
        for (const std::string& item : items) macro.params.push_back(lower_case(item));
      } else if (named_mac) {
        name = word;
      } else if (mac_form) {
        name = items.empty() ? "" : lower_case(items[0]);
      }
      std::size_t first = i + 1;
      while (first < end && keyword_of(lines[first]) == "local") {
        for (const std::string& local : arguments(operands(lines[first]))) macro.locals.push_back(lower_case(local));
        ++first;
      }
      macro.body.assign(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(end));
      const Line call = line;
      const std::size_t head = result.size();
      for (std::size_t k = i; k <= end; ++k) {
        as_comment(lines[k], "");
        result.push_back(std::move(lines[k]));
      }
      if (word == "macro" || mac_form) {
        if (name.empty()) {
          refuse(result, head, "MAC without a name", end - i);
        } else {
          macros_[name] = std::move(macro);
          result[head].pre_notes.push_back("macro " + name + " kept as comments: expanded at each call");
        }
      } else {
        repeat(word, items, macro, call, depth, result, head, end - i);
      }
      i = end;
      return;
    }
    const auto found = macros_.find(word);
    if (found != macros_.end() && st.kind == ST_UNKNOWN) {
      if (depth >= DEPTH_LIMIT) {
        line.refusal =
            "macro " + word + " calls itself, or macros nest " + std::to_string(DEPTH_LIMIT) + " deep: not converted";
        result.push_back(std::move(line));
        return;
      }
      const Line call = line;
      const std::vector<std::string> args = arguments(call_operands(operands(call), found->second));
      as_comment(line, "macro " + word + " expanded here");
      const std::size_t at = result.size();
      result.push_back(std::move(line));
      if (call.statement.label != std::string::npos)
        result.push_back(made_line(call, call.scanned.code[call.statement.label].text + ":"));
      const std::string why = expand(found->second, args, call, depth, result, at);
      if (!why.empty()) {
        result.resize(at + 1);
        refuse(result, at, why);
      } else {
        result[at].pre_notes.front() += ": " + std::to_string(result.size() - at - 1) + " line(s) after the call";
      }
      return;
    }
    // EQU numbers known so far, for the counts of REPT.
    std::uint16_t value = 0;
    std::string why;
    if (st.kind == ST_DIRECTIVE && st.directive->action == ACT_EQU && st.label != std::string::npos &&
        evaluate(
            operands(line),
            [&](const std::string& lower, std::uint16_t& v) {
              const auto found_value = values_.find(lower);
              if (found_value == values_.end()) return false;
              v = found_value->second;
              return true;
            },
            value, why))
      values_[lower_case(line.scanned.code[st.label].text)] = value;
    result.push_back(std::move(line));
  }

  // REPT n, IRP p,<list> and IRPC p,text: the body once for each.
  void repeat(const std::string& word, const std::vector<std::string>& items, Macro& macro, const Line& call, int depth,
              std::vector<Line>& result, std::size_t head, std::size_t more) {
    std::vector<std::vector<std::string>> rounds;
    if (word == "rept") {
      std::uint16_t count = 0;
      std::string why;
      const NameValue value_of = [&](const std::string& lower, std::uint16_t& value) {
        const auto found = values_.find(lower);
        if (found == values_.end()) return false;
        value = found->second;
        return true;
      };
      if (!evaluate(operands(call), value_of, count, why)) {
        refuse(result, head, "REPT: the count is not known when converting", more);
        return;
      }
      rounds.assign(count, {});
    } else if (!items.empty()) {
      macro.params.push_back(lower_case(items[0]));
      if (word == "irp") {
        // IRP p,<a,b> gives the list in angle brackets, undone by arguments().
        std::vector<std::string> list;
        for (std::size_t k = 1; k < items.size(); ++k) {
          std::size_t start = 0;
          const std::string& item = items[k];
          for (std::size_t comma = item.find(',');; comma = item.find(',', start)) {
            list.push_back(
                trimmed_text(item.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
          }
        }
        for (const std::string& item : list) rounds.push_back({item});
      } else {
        const std::string text = items.size() > 1 ? items[1] : "";
        for (char c : text) rounds.push_back({std::string(1, c)});
      }
    }
    result[head].pre_notes.push_back(lower_case(word) + " kept as comments: its lines written " +
                                     std::to_string(rounds.size()) + " time(s) after it");
    for (const auto& args : rounds) {
      const std::string why = expand(macro, args, call, depth, result, head);
      if (!why.empty()) {
        result.resize(head + more + 1);
        refuse(result, head, why, more);
        return;
      }
      if (result.size() > LINE_LIMIT) return;
    }
  }

  std::map<std::string, std::uint16_t> values_;  // EQU numbers known so far, for REPT counts
  std::set<std::string> words_;
  std::map<std::string, Macro> macros_;
  int count_ = 0;
  bool overflowed_ = false;    // an expansion ran past LINE_LIMIT
  std::size_t made_ = 0;       // lines made by expansions, kept or not
  std::size_t made_text_ = 0;  // and their characters
};

class Converter {
 public:
  Converter(const std::string& path, const std::string& output, const std::string& source, const PortOptions& options,
            const SourceReader& reader)
      : source_(source), options_(options), reader_(reader) {
    book_.chip = options.chip ? options.chip : &sfr_table_8032();
    book_.chip_name = options.chip_name;
    book_.derivative = options.derivative;
    conversion_.files.push_back({path, output, "", {}});
  }

  Conversion run();

 private:
  bool load(std::size_t file, const std::string& text, std::size_t depth, std::string& fault);
  void follow(std::size_t at, const std::string& name, std::size_t depth);
  bool convert_include(const Line& line, std::vector<Token>& code);
  void preprocess();
  bool data_segment(Line& line, std::string& segment, unsigned& counter, const NameValue& value_of);
  bool refuse_in_segment(Line& line, std::string& segment);
  unsigned segment_counter_before_ = 0;
  // Each absolute data segment's address where it was left (DSEG, ISEG, XSEG
  // and BSEG without AT go on from there, from 0 at first).
  std::map<std::string, unsigned> segment_ends_;
  void learn_names();
  void plan_branches();
  std::vector<std::string> convert_line(std::size_t index, bool& refused);
  bool convert_statement(std::size_t index, OperandRewriter& rewriter, std::vector<Token>& code,
                         std::vector<std::string>& before, bool& dropped, std::string& check);
  bool rewrite_operands(OperandRewriter& rewriter, std::vector<Token>& code, std::size_t from,
                        bool (OperandRewriter::*rewrite)(std::vector<Token>&));
  std::string short_form(std::size_t index, const std::string& keyword);
  bool same_page(std::size_t index, std::size_t target) const;
  std::string defined_later(const std::vector<Token>& tokens, std::size_t index) const;
  void error(std::size_t line, const std::string& text) { conversion_.findings.push_back({line, true, text, 0}); }
  void note(std::size_t line, const std::string& text) { conversion_.findings.push_back({line, false, text, 0}); }

  const std::string& source_;
  const PortOptions& options_;
  const SourceReader& reader_;
  bool ended_ = false;  // the main file's END is read: no include after it is followed
  NameBook book_;
  Conversion conversion_;
  std::vector<Line> lines_;
  std::size_t end_line_ = 0;  // lines before END (all of them without one)
  // Reach bounds, by line: the run of statements without ORG between them,
  // the offset of the statement's start within its run at its longest.
  std::vector<std::size_t> run_;
  std::vector<unsigned> offset_;      // from its run's start, every statement before at its longest
  std::vector<unsigned> least_offset_;  // the same at every statement's shortest
  std::vector<long> run_base_;        // by run: the address it starts at, or -1 when not known
  bool first_page_ = false;  // every statement provably ends below 0800h
  std::map<std::string, std::size_t> label_line_;
  std::map<std::string, std::string> renames_why_;
  std::set<std::string> register_names_;  // names that are register words: refused
  // Register-file lines of names the chip set has, by line: why the line is
  // dropped, or (after a "!") why it clashes.
  std::map<std::size_t, std::string> register_lines_;
};

// The line of the first byte that is no text, or 0; `byte` set then.
// A control byte in a ";" comment is kept (korvax reads a comment to its
// line's end); one in the code part is none of an assembly source.
std::size_t first_non_text(const std::string& text, std::size_t size, unsigned char& byte) {
  std::size_t line_number = 1, line_start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line_number;
      line_start = i + 1;
    }
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
      bool in_comment = false;
      const ScannedLine scanned = scan_line(text.substr(line_start, i - line_start), in_comment);
      if (!scanned.comment.empty() && !scanned.comment_rewritten && scanned.error.empty()) continue;
      byte = c;
      return line_number;
    }
  }
  return 0;
}

// Blank characters of Unicode read as blanks, and invisible format
// characters dropped, by their UTF-8 bytes.
struct UnicodeRow {
  const char* bytes;
  const char* name;
  bool blank;  // read as a blank; else dropped
};
// clang-format off
constexpr UnicodeRow unicode_rows[] = {
    {"\xC2\xA0", "the no-break space U+00A0", true},
    {"\xE3\x80\x80", "the ideographic space U+3000", true},
    {"\xE2\x80\x80", "the en quad U+2000", true},         {"\xE2\x80\x81", "the em quad U+2001", true},
    {"\xE2\x80\x82", "the en space U+2002", true},        {"\xE2\x80\x83", "the em space U+2003", true},
    {"\xE2\x80\x84", "the three-per-em space U+2004", true}, {"\xE2\x80\x85", "the four-per-em space U+2005", true},
    {"\xE2\x80\x86", "the six-per-em space U+2006", true}, {"\xE2\x80\x87", "the figure space U+2007", true},
    {"\xE2\x80\x88", "the punctuation space U+2008", true}, {"\xE2\x80\x89", "the thin space U+2009", true},
    {"\xE2\x80\x8A", "the hair space U+200A", true},      {"\xE2\x80\xAF", "the narrow no-break space U+202F", true},
    {"\xE2\x81\x9F", "the medium mathematical space U+205F", true},
    {"\xE2\x80\x8B", "the zero-width space U+200B", false}, {"\xE2\x80\x8C", "the zero-width non-joiner U+200C", false},
    {"\xE2\x80\x8D", "the zero-width joiner U+200D", false}, {"\xE2\x81\xA0", "the word joiner U+2060", false},
    {"\xEF\xBB\xBF", "the byte order mark U+FEFF", false},   {"\xC2\xAD", "the soft hyphen U+00AD", false},
};
// clang-format on

// The code part of a line with Unicode blanks as blanks and format
// characters gone (outside quotes and comments, which the scanner set
// apart); a note for each kind found.
void read_unicode_blanks(std::vector<Token>& code, std::vector<std::string>& notes) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < code.size();) {
    const UnicodeRow* found = nullptr;
    std::size_t length = 0;
    for (const UnicodeRow& row : unicode_rows) {
      length = std::char_traits<char>::length(row.bytes);
      bool match = i + length <= code.size();
      for (std::size_t k = 0; match && k < length; ++k)
        match = code[i + k].kind == TOKEN_PUNCT && code[i + k].text[0] == row.bytes[k];
      if (match) {
        found = &row;
        break;
      }
    }
    if (!found) {
      out.push_back(code[i++]);
      continue;
    }
    const std::string note = std::string(found->name) +
                             (found->blank ? " read as a blank" : " dropped: it is invisible and no part of a name");
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    if (found->blank) {
      if (!out.empty() && out.back().kind == TOKEN_BLANK)
        out.back().text += ' ';
      else
        out.push_back(Token{TOKEN_BLANK, " ", {}});
    }
    i += length;
  }
  // Blanks made next to blanks become one run, as the scanner gives them.
  std::vector<Token> joined;
  for (Token& token : out) {
    if (token.kind == TOKEN_BLANK && !joined.empty() && joined.back().kind == TOKEN_BLANK)
      joined.back().text += token.text;
    else if (token.kind == TOKEN_WORD && !joined.empty() && joined.back().kind == TOKEN_WORD)
      joined.back().text += token.text;  // a name a dropped character cut in two
    else
      joined.push_back(std::move(token));
  }
  code = std::move(joined);
}

// The file an include line names, in any of its forms ("$INCLUDE (f)",
// "#include f", "INCLUDE f"); false for any other line.
bool include_name(const Line& line, std::string& file) {
  const Statement& st = line.statement;
  const std::vector<Token>& code = line.scanned.code;
  std::size_t word_at = std::string::npos;
  if (st.kind == ST_HASH)
    word_at = non_blank(code)[0] + 1;
  else if (st.kind == ST_DOLLAR_CONTROL || (st.kind == ST_DIRECTIVE && st.label == std::string::npos))
    word_at = st.keyword;
  if (word_at >= code.size() || lower_case(code[word_at].text) != "include") return false;
  file.clear();
  for (std::size_t i = word_at + 1; i < code.size(); ++i)
    if (code[i].kind == TOKEN_STRING || code[i].kind == TOKEN_CHARS)
      file += code[i].value;
    else if (code[i].kind != TOKEN_BLANK && !is_punct(code[i], '(') && !is_punct(code[i], ')') &&
             !is_punct(code[i], '<') && !is_punct(code[i], '>'))
      file += code[i].text;
  return true;
}

// The standard register file `name` is (a path's folders aside), or nullptr.
const RegisterFile* register_file(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string lower = lower_case(std::filesystem::path(path).filename().string());
  for (const RegisterFile& file : register_files)
    if (lower == file.name) return &file;
  return nullptr;
}

// The name a found file gets in the output folder: its path from the main
// file's folder (korvax reads an #include relative to the folder it runs in),
// or its own name when it lies elsewhere.
std::string output_name(const std::filesystem::path& found, const std::filesystem::path& main_folder) {
  std::filesystem::path relative = main_folder.empty() ? found : found.lexically_relative(main_folder);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") relative = found.filename();
  return relative.generic_string();
}

// A register header's "sfr P0 = 0x80", "sfr16 DPTR = 0x82" or
// "sbit EA = IE^7" rewritten in place as "P0 EQU 0x80" or "EA EQU IE.7";
// false for any other line.
bool rewrite_c_definition(std::vector<Token>& code) {
  const std::vector<std::size_t> at = non_blank(code);
  if (at.size() < 4 || code[at[0]].kind != TOKEN_WORD || code[at[1]].kind != TOKEN_WORD || !is_punct(code[at[2]], '='))
    return false;
  const std::string word = lower_case(code[at[0]].text);
  if (word != "sfr" && word != "sfr16" && word != "sbit") return false;
  std::vector<Token> value(code.begin() + static_cast<long>(at[3]), code.end());
  const std::vector<std::size_t> value_at = non_blank(value);
  if (word == "sbit" && value_at.size() == 3 && value[value_at[0]].kind == TOKEN_WORD &&
      is_punct(value[value_at[1]], '^') && value[value_at[2]].kind == TOKEN_NUMBER)
    value = {Token{TOKEN_WORD, value[value_at[0]].text + "." + value[value_at[2]].text, {}}};
  std::vector<Token> rewritten = {code[at[1]], Token{TOKEN_BLANK, " ", {}}, Token{TOKEN_WORD, "EQU", {}},
                                  Token{TOKEN_BLANK, " ", {}}};
  rewritten.insert(rewritten.end(), value.begin(), value.end());
  code = std::move(rewritten);
  return true;
}

// The address a register file gives a name: a number (bit forms too), a name
// of the chip set, or a bit of a byte ("IE.7"); false for anything else.
bool register_value(const std::vector<Token>& tokens, const SfrTable& chip, unsigned& value) {
  const std::vector<std::size_t> at = non_blank(tokens);
  if (at.size() != 1) return false;
  const Token& token = tokens[at[0]];
  if (token.kind == TOKEN_NUMBER) return number_value(token, value);
  if (token.kind != TOKEN_WORD) return false;
  std::uint8_t byte = 0;
  const std::string lower = lower_case(token.text);
  if (chip.lookup_value(lower.c_str(), &byte) == 0) {
    value = byte;
    return true;
  }
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos || dot + 2 != lower.size() || lower[dot + 1] < '0' || lower[dot + 1] > '7') return false;
  if (chip.lookup_value(lower.c_str(), dot, &byte) != 0 || byte < 0x80 || byte % 8 != 0) return false;
  value = byte + static_cast<unsigned>(lower[dot + 1] - '0');
  return true;
}

// Cuts one file into lines and appends them, following each include where it
// stands, so that the lines come in the order korvax will read them.
bool Converter::load(std::size_t file, const std::string& text, std::size_t depth, std::string& fault) {
  std::size_t size = text.size();
  const std::size_t eof = text.find('\x1a');  // Ctrl-Z ends a DOS text file
  if (eof != std::string::npos) size = eof;
  unsigned char byte = 0;
  if (const std::size_t bad = first_non_text(text, size, byte)) {
    fault = "byte " + hex_text(byte) + " is no text: korvax-port reads assembly sources only";
    if (file == 0)
      error(bad, fault);
    else
      fault = "line " + std::to_string(bad) + ": " + fault;
    return false;
  }
  bool in_comment = false;
  std::size_t start = 0, number = 0;
  while (start < size) {
    std::size_t end = text.find('\n', start);
    Line line;
    if (end == std::string::npos || end >= size) {
      end = size;
    } else {
      line.ending = "\n";
    }
    line.text = text.substr(start, end - start);
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.ending = "\r" + line.ending;
    }
    start = end + 1;
    line.file = file;
    line.number = ++number;
    line.scanned = scan_line(line.text, in_comment);
    read_unicode_blanks(line.scanned.code, line.pre_notes);
    std::vector<Token>& code = line.scanned.code;
    const std::vector<std::size_t> at = non_blank(code);
    if (at.size() >= 2 && code[at[0]].kind == TOKEN_WORD && at[1] == at[0] + 2 && is_punct(code[at[1]], ':')) {
      // korvax reads a label up to its colon: "CONFIG : DB" would have none.
      line.pre_notes.push_back("blank before the colon of " + code[at[0]].text +
                               " dropped: korvax reads a label up to its colon");
      code.erase(code.begin() + static_cast<long>(at[0]) + 1);
    }
    const std::string written = trimmed(line.scanned.code);
    if (rewrite_c_definition(line.scanned.code)) {
      line.c_form = written;
      // The ";" that ends a C statement goes; a comment after it stays.
      const ScannedLine rest =
          scan_line(line.scanned.comment.substr(std::min<std::size_t>(1, line.scanned.comment.size())), in_comment);
      if (non_blank(rest.code).empty()) {
        line.scanned.comment = rest.comment;
        line.scanned.comment_rewritten |= rest.comment_rewritten;
      }
    }
    line.statement = parse_statement(line.scanned.code);
    std::string included;
    const bool is_include = include_name(line, included);
    if (file == 0 && line.statement.kind == ST_DIRECTIVE && line.statement.directive->action == ACT_END) ended_ = true;
    lines_.push_back(std::move(line));
    if (is_include && !ended_) follow(lines_.size() - 1, included, depth);
  }
  return true;
}

// Finds the file an include line names and reads it into the program, or
// says on the line why not.
void Converter::follow(std::size_t at, const std::string& written, std::size_t depth) {
  namespace fs = std::filesystem;
  std::string name = written;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) {
    lines_[at].include_error = "the include names no file";
    return;
  }
  std::vector<ConvertedFile>& files = conversion_.files;
  const fs::path main_folder = fs::path(files[0].source).parent_path();
  std::vector<fs::path> places = {fs::path(files[lines_[at].file].source).parent_path() / name};
  if (lines_[at].file != 0) places.push_back(main_folder / name);
  for (const std::string& folder : options_.include_dirs) places.push_back(fs::path(folder) / name);
  std::string text;
  std::vector<std::string> looked;
  fs::path found;
  for (const fs::path& place : places) {
    const std::string normal = place.lexically_normal().string();
    if (std::find(looked.begin(), looked.end(), normal) != looked.end()) continue;
    looked.push_back(normal);
    std::string real = normal;
    if (reader_ && reader_(real, text)) {
      found = real;
      if (real != normal)
        lines_[at].pre_notes.push_back(written + " found as " + fs::path(real).filename().string() +
                                       ": the names differ only in case");
      break;
    }
  }
  // A standard register file that is not at hand (or not converted, without
  // an output folder) is dropped where it stands.
  if (const RegisterFile* known = register_file(name); known && (found.empty() || !options_.follow_includes)) {
    if (book_.derivative == DERIVATIVE_NONE) book_.derivative = known->derivative;
    return;
  }
  if (found.empty()) {
    std::string where;
    for (const std::string& place : looked) where += (where.empty() ? "" : ", ") + place;
    lines_[at].include_error = written + " is not found (looked for " + where + "): give its folder with -I DIR";
    return;
  }
  if (!options_.follow_includes) {
    lines_[at].include_error =
        "included files are converted with the program into an output folder: convert with -d DIR";
    return;
  }
  for (const ConvertedFile& other : files) {
    if (other.source == found.string()) {
      lines_[at].include_error = found.string() + " is included already: korvax would define its names twice";
      return;
    }
  }
  if (depth + 1 >= KORVAX_OPEN_FILES) {
    lines_[at].include_error =
        "includes nested " + std::to_string(KORVAX_OPEN_FILES) + " deep: korvax opens at most that many files at once";
    return;
  }
  const std::string output = output_name(found, main_folder);
  if (output.find_first_of(",; \t") != std::string::npos) {
    lines_[at].include_error = "korvax's #include cannot name " + output + ": rename the file without , ; or blanks";
    return;
  }
  for (const ConvertedFile& other : files) {
    if (other.output == output) {
      lines_[at].include_error =
          found.string() + " would be written as " + output + ", as " + other.source + " is: rename one of them";
      return;
    }
  }
  const std::size_t file = files.size();
  files.push_back({found.string(), output, "", {}});
  std::string fault;
  if (!load(file, text, depth + 1, fault)) {
    files.pop_back();
    lines_[at].include_error = found.string() + ", " + fault;
    return;
  }
  lines_[at].include_file = file;
}

// The word that opens, turns or closes a conditional part ("if", "ifdef",
// "ifndef", "else", "endif"; also as $ controls), or "".
// The token of the word that makes `line` a conditional line: the keyword,
// or for the C preprocessor's forms (#ifdef ...) the word after the "#".
std::size_t conditional_at(const Line& line) {
  const Statement& st = line.statement;
  if (st.kind != ST_HASH) return st.keyword;
  const std::vector<std::size_t> at = non_blank(line.scanned.code);
  return at[0] + 1 < line.scanned.code.size() ? at[0] + 1 : std::string::npos;
}

std::string conditional_word(const Line& line) {
  const Statement& st = line.statement;
  if (st.kind == ST_HASH) {
    const std::size_t at = conditional_at(line);
    const std::string word = at == std::string::npos ? "" : lower_case(line.scanned.code[at].text);
    if (word == "if" || word == "ifdef" || word == "ifndef" || word == "else" || word == "endif") return word;
    return word == "elif" ? "elseif" : "";
  }
  if (st.keyword == std::string::npos || st.keyword >= line.scanned.code.size()) return "";
  if (st.kind != ST_DIRECTIVE && st.kind != ST_DOLLAR_CONTROL && st.kind != ST_UNKNOWN) return "";
  if (st.label != std::string::npos) return "";
  const std::string word = lower_case(line.scanned.code[st.keyword].text);
  if (word == "if" || word == "ifdef" || word == "ifndef" || word == "else" || word == "endif" || word == "elseif")
    return word;
  return "";
}

// Conditional parts with conditions known when converting, SET values and
// register names: the part not taken becomes comments, the taken one stays,
// and a SET name or a register's other name is written as its value at each
// use. What is not known here is left to the refusals.
void Converter::preprocess() {
  struct Part {
    bool taking;       // its lines are assembled
    bool parent;       // the part around it is taken
    bool any_taken;    // some branch of it was taken already
    std::size_t line;  // its IF line
  };
  std::vector<Part> parts;
  std::map<std::string, std::uint16_t> values;                         // lower case -> value in force (EQU and SET)
  std::map<std::string, std::size_t> set_line;                         // SET names -> line of the SET in force
  std::map<std::string, std::pair<std::string, std::size_t>> aliases;  // register names
  std::map<std::string, std::pair<std::string, std::size_t>> defines;  // #define names (as written) -> text, line
  std::set<std::string> defined_above, defined_anywhere;
  std::set<std::string> c_defined;  // names of the #define lines so far
  for (const Line& line : lines_)
    if (line.statement.label != std::string::npos)
      defined_anywhere.insert(lower_case(line.scanned.code[line.statement.label].text));
  int unknown_depth = 0;  // inside a conditional part whose condition is not known
  // An absolute data segment (DSEG, ISEG, XSEG AT x; BSEG AT x for bits):
  // its DS and DBIT names become EQU names of the addresses they get.
  std::string segment;
  unsigned segment_counter = 0;
  unsigned bank = 0;  // the register bank of USING, for AR0-AR7
  std::size_t bank_line = std::string::npos;
  const NameValue value_of = [&](const std::string& lower, std::uint16_t& value) {
    const auto found = values.find(lower);
    if (found == values.end()) return false;
    value = found->second;
    return true;
  };
  auto own_line = [&](std::size_t index) { return std::to_string(lines_[index].number); };
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const std::string word = conditional_word(line);
    const std::vector<Token>& code = line.scanned.code;
    if (unknown_depth > 0) {
      if (word == "if" || word == "ifdef" || word == "ifndef") ++unknown_depth;
      if (word == "endif") --unknown_depth;
      continue;
    }
    const bool active = parts.empty() || parts.back().taking;
    const std::string written = trimmed(code);
    if (word == "if" || word == "ifdef" || word == "ifndef" || word == "elseif") {
      if (word == "elseif" && parts.empty()) continue;
      const bool outer = word == "elseif" ? parts.back().parent : active;
      if (!outer) {
        line.pre = Line::NOT_ASSEMBLED;
        if (word != "elseif") parts.push_back({false, false, true, i});
        continue;
      }
      if (word == "elseif" && parts.back().any_taken) {
        parts.back().taking = false;
        line.pre = Line::DROPPED;
        line.pre_notes.push_back(written + " dropped: an earlier branch is taken");
        continue;
      }
      std::vector<Token> condition(code.begin() + static_cast<long>(conditional_at(line)) + 1, code.end());
      std::uint16_t value = 0;
      std::string why;
      bool known = false;
      if ((word == "ifdef" || word == "ifndef") && line.statement.kind == ST_HASH) {
        // The C preprocessor's test reads the text once: only the #define
        // lines above count.
        const std::string name = lower_case(defined_name(condition));
        known = !name.empty();
        value = c_defined.count(name) ? 1 : 0;
        if (word == "ifndef") value = value ? 0 : 1;
        why = "it names no one name";
      } else if (word == "ifdef" || word == "ifndef") {
        const std::string name = lower_case(defined_name(condition));
        known = !name.empty() && (defined_above.count(name) || !defined_anywhere.count(name));
        value = defined_above.count(name) ? 1 : 0;
        if (word == "ifndef") value = value ? 0 : 1;
        why = name.empty() ? "it names no one name" : name + " is defined further down";
      } else {
        known = evaluate(condition, value_of, value, why);
        if (why.empty()) why = "it is no expression of known values";
      }
      if (!known) {
        if (word == "elseif") {
          line.refusal = written + ": the condition is not known when converting (" + why + ")";
          parts.back().taking = false;
          continue;
        }
        line.refusal = written + ": the condition is not known when converting (" + why + "): keep the lines you need";
        unknown_depth = 1;
        continue;
      }
      const bool taken = value != 0;
      if (word == "elseif") {
        parts.back().taking = taken;
        parts.back().any_taken |= taken;
      } else {
        parts.push_back({taken, true, taken, i});
      }
      line.pre = Line::DROPPED;
      line.pre_notes.push_back(written + " dropped: the condition is " + (taken ? "true" : "false") +
                               (taken ? ", so the lines up to its ELSE or ENDIF stay"
                                      : ", so the lines up to its ELSE or ENDIF become comments"));
      continue;
    }
    if (word == "else" || word == "endif") {
      if (parts.empty()) continue;  // refused as it stands
      Part& part = parts.back();
      line.pre = part.parent ? Line::DROPPED : Line::NOT_ASSEMBLED;
      if (word == "else") {
        part.taking = part.parent && !part.any_taken;
        part.any_taken = true;
        if (part.parent)
          line.pre_notes.push_back(written + " dropped: the lines after it " +
                                   (part.taking ? "stay" : "become comments") + ", to the ENDIF");
      } else {
        if (part.parent)
          line.pre_notes.push_back(written + " dropped: the end of the IF on line " + own_line(part.line));
        parts.pop_back();
      }
      continue;
    }
    if (!active) {
      line.pre = Line::NOT_ASSEMBLED;
      continue;
    }
    // #define NAME text: the text written at each later use of NAME (a
    // define with parameters, or with no text, stays refused).
    if (std::string name, text; simple_define(code, name, text)) {
      defines[name] = {text, i};
      c_defined.insert(lower_case(name));
      line.pre = Line::DROPPED;
      line.pre_notes.push_back(written + " dropped: " + name + " is written as " + text + " at each use");
      continue;
    }
    if (std::string name; defined_by_define(code, name) && non_blank(code).size() == 3) {
      c_defined.insert(lower_case(name));
      line.pre = Line::DROPPED;
      line.pre_notes.push_back(written + " dropped: " + name + " is defined from here on, for #ifdef and #ifndef");
      continue;
    }
    if (!defines.empty()) written_out_defines(line, defines, own_line);
    // A SET name or a register's other name written as what it stands for.
    std::vector<Token>& tokens = line.scanned.code;
    const Statement& st = line.statement;
    const bool set_line_itself = st.kind == ST_DIRECTIVE && lower_case(tokens[st.keyword].text) == "set";
    if (st.kind == ST_DIRECTIVE && lower_case(tokens[st.keyword].text) == "using") {
      std::uint16_t value = 0;
      std::string why;
      if (evaluate(operands_of(line), value_of, value, why) && value < 4) {
        bank = value;
        bank_line = i;
      }
    }
    for (std::size_t t = 0; t < tokens.size() && !set_line_itself; ++t) {
      if (tokens[t].kind != TOKEN_WORD || t == st.label) continue;
      const std::string lower = lower_case(tokens[t].text);
      if (lower.size() == 3 && lower[0] == 'a' && lower[1] == 'r' && lower[2] >= '0' && lower[2] <= '7' &&
          !defined_anywhere.count(lower)) {
        // ARn: register n of the bank USING names, as its direct address.
        const std::string address = hex_text(bank * 8u + static_cast<unsigned>(lower[2] - '0'));
        line.pre_notes.push_back(tokens[t].text + " written as " + address + ": register " + lower.substr(2) +
                                 " of bank " + std::to_string(bank) +
                                 (bank_line == std::string::npos ? std::string(", the bank without USING")
                                                                 : " (USING on line " + own_line(bank_line) + ")"));
        tokens[t] = Token{TOKEN_NUMBER, address, {}};
        continue;
      }
      if (const std::size_t dot = lower.find('.');
          dot != std::string::npos && dot + 1 < lower.size() && !(lower[dot + 1] >= '0' && lower[dot + 1] <= '9')) {
        // SFR.name with name a known bit number: ACC.BITNUM is ACC.3.
        const auto bit = values.find(lower.substr(dot + 1));
        if (bit != values.end() && bit->second < 8) {
          const std::string written = tokens[t].text.substr(0, dot + 1) + std::to_string(bit->second);
          line.pre_notes.push_back(tokens[t].text + " written as " + written + ": " + tokens[t].text.substr(dot + 1) +
                                   " is " + std::to_string(bit->second));
          tokens[t].text = written;
          continue;
        }
      }
      if (const auto alias = aliases.find(lower); alias != aliases.end()) {
        line.pre_notes.push_back(tokens[t].text + " written as " + alias->second.first +
                                 ", the register it names (line " + own_line(alias->second.second) + ")");
        tokens[t].text = alias->second.first;
      } else if (const auto set = set_line.find(lower);
                 set != set_line.end() && !(st.kind == ST_DIRECTIVE && t == st.label)) {
        const std::string value = hex_text(values[lower]);
        line.pre_notes.push_back(tokens[t].text + " written as " + value + ", its value from the SET on line " +
                                 own_line(set->second));
        tokens[t] = Token{TOKEN_NUMBER, value, {}};
      }
    }
    line.statement = parse_statement(tokens);
    if (data_segment(line, segment, segment_counter, value_of)) {
      if (line.statement.label != std::string::npos && line.statement.kind == ST_DIRECTIVE &&
          line.statement.directive->action == ACT_EQU)
        values[lower_case(tokens[line.statement.label].text)] = static_cast<std::uint16_t>(segment_counter_before_);
      continue;
    }
    // Definitions: what a name stands for from here on.
    if (line.statement.label == std::string::npos) continue;
    const std::string name = tokens[line.statement.label].text;
    const std::string lower = lower_case(name);
    const std::string keyword =
        line.statement.keyword != std::string::npos ? lower_case(tokens[line.statement.keyword].text) : "";
    const std::vector<Token> operands =
        line.statement.keyword != std::string::npos ? operands_of(line) : std::vector<Token>();
    const std::string value_text = lower_case(trimmed(operands));
    if ((keyword == "equ" || keyword == "set" || keyword == "reg") && is_register_word(value_text) &&
        value_text != "a" && value_text != "c" && value_text != "ab") {
      aliases[lower] = {trimmed(operands), i};
      line.pre = Line::DROPPED;
      line.pre_notes.push_back(written + " dropped: korvax gives no register another name, so " + trimmed(operands) +
                               " is written at each use of " + name);
      continue;
    }
    defined_above.insert(lower);
    std::uint16_t value = 0;
    std::string why;
    if (keyword == "set") {
      if (!evaluate(operands, value_of, value, why)) {
        line.refusal = written + ": the value is not known when converting (" +
                       (why.empty() ? std::string("it is no expression of known values") : why) +
                       "): korvax defines each name once, so use one name per value";
        continue;
      }
      values[lower] = value;
      set_line[lower] = i;
      line.pre = Line::DROPPED;
      line.pre_notes.push_back(written + " dropped: " + name + " is " + hex_text(value) +
                               " from here on, written so at each use");
    } else if ((keyword == "equ" || keyword == "data" || keyword == "bit") &&
               evaluate(operands, value_of, value, why)) {
      values[lower] = value;
    }
  }
  for (const Part& part : parts) {
    lines_[part.line].pre = Line::KEPT;
    lines_[part.line].pre_notes.clear();
    lines_[part.line].refusal = trimmed(lines_[part.line].scanned.code) + " has no ENDIF";
  }
}

// The segment lines of a program that places its data with DSEG AT and the
// like: the segment's start and each DS or DBIT become EQU names; a bare CSEG
// goes back to the code. True when the line was such a line (changed in
// place, dropped or refused).
bool Converter::data_segment(Line& line, std::string& segment, unsigned& counter, const NameValue& value_of) {
  const Statement& st = line.statement;
  if (st.kind != ST_DIRECTIVE) return !segment.empty() && refuse_in_segment(line, segment);
  std::vector<Token>& tokens = line.scanned.code;
  const std::string keyword = lower_case(tokens[st.keyword].text);
  const std::string written = trimmed(tokens);
  std::vector<Token> operands = operands_of(line);
  if (!segment.empty()) segment_ends_[segment] = counter;
  if ((keyword == "dseg" || keyword == "iseg" || keyword == "xseg" || keyword == "bseg") &&
      non_blank(operands).empty() && st.label == std::string::npos) {
    // Without AT the absolute segment of that kind goes on where it stood.
    segment = keyword;
    counter = segment_ends_[keyword];
    line.pre = Line::DROPPED;
    line.pre_notes.push_back(written + " dropped: the names of the segment become EQU names from " +
                             hex_text(counter) + (keyword == "bseg" ? " (a bit address)" : "") +
                             ": without AT it goes on where that kind of segment stood, from 0 at first");
    return true;
  }
  if (keyword == "dseg" || keyword == "iseg" || keyword == "xseg" || keyword == "bseg") {
    const std::vector<std::size_t> at = non_blank(operands);
    if (at.empty() || lower_case(operands[at[0]].text) != "at" || st.label != std::string::npos) return false;
    operands.erase(operands.begin(), operands.begin() + static_cast<long>(at[0]) + 1);
    std::uint16_t start = 0;
    std::string why;
    if (!evaluate(operands, value_of, start, why)) {
      line.refusal = written + ": the address is not known when converting";
      return true;
    }
    segment = keyword;
    counter = start;
    line.pre = Line::DROPPED;
    line.pre_notes.push_back(written + " dropped: the names of the segment become EQU names from " + hex_text(start));
    return true;
  }
  if (keyword == "cseg" && non_blank(operands).empty() && st.label == std::string::npos) {
    line.pre = Line::DROPPED;
    line.pre_notes.push_back(written + " dropped: the code goes on where it stood");
    segment.clear();
    return true;
  }
  if (segment.empty()) return false;
  if (st.directive->action == ACT_CSEG || st.directive->action == ACT_ORG) {
    segment.clear();
    return false;
  }
  const bool bits = segment == "bseg";
  if ((keyword == "ds" && !bits) || (keyword == "dbit" && bits)) {
    std::uint16_t size = 0;
    std::string why;
    if (!evaluate(operands, value_of, size, why)) {
      line.refusal = written + ": the size is not known when converting";
      return true;
    }
    segment_counter_before_ = counter;
    const unsigned address = counter;
    counter += size;
    if (st.label == std::string::npos) {
      line.pre = Line::DROPPED;
      line.pre_notes.push_back(written + " dropped: it only moves the segment's address, to " + hex_text(counter));
      return true;
    }
    // "name: DS n" becomes "name EQU address", the name where it stood.
    const std::string name = tokens[st.label].text;
    std::vector<Token> rewritten(tokens.begin(), tokens.begin() + static_cast<long>(st.label) + 1);
    rewritten.push_back(Token{TOKEN_BLANK, std::string(name.size() < 7 ? 8 - name.size() : 1, ' '), {}});
    rewritten.push_back(Token{TOKEN_WORD, "EQU", {}});
    rewritten.push_back(Token{TOKEN_BLANK, "     ", {}});
    rewritten.push_back(Token{TOKEN_NUMBER, hex_text(address), {}});
    if (!line.scanned.comment.empty()) rewritten.push_back(Token{TOKEN_BLANK, " ", {}});
    tokens = std::move(rewritten);
    line.statement = parse_statement(tokens);
    line.pre_notes.push_back(written + " written as " + trimmed(tokens) + ": its address in the " +
                             (segment == "bseg" ? "bit" : "data") + " segment");
    return true;
  }
  return refuse_in_segment(line, segment);
}

// Code or data in a data segment: refused once, and the segment left.
bool Converter::refuse_in_segment(Line& line, std::string& segment) {
  const Statement& st = line.statement;
  if (st.kind != ST_INSTRUCTION && st.kind != ST_LABEL_ONLY &&
      !(st.kind == ST_DIRECTIVE && (st.directive->action == ACT_DB || st.directive->action == ACT_DW)))
    return false;
  std::string name = segment;
  for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
  line.refusal = trimmed(line.scanned.code) + ": only " + (segment == "bseg" ? "DBIT" : "DS") +
                 " and definitions are converted inside " + name + " AT; put CSEG before the code";
  segment.clear();
  return true;
}

void Converter::learn_names() {
  end_line_ = lines_.size();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    for (const Token& token : line.scanned.code)
      if (token.kind == TOKEN_WORD) book_.words.insert(lower_case(token.text));
    const Statement& st = line.statement;
    if (line.pre != Line::KEPT) continue;
    if (st.kind == ST_DIRECTIVE && st.directive->action == ACT_END && line.file == 0) {
      end_line_ = i;
      break;
    }
    std::string name;
    if (st.label != std::string::npos) name = line.scanned.code[st.label].text;
    const Action action = st.directive ? st.directive->action : ACT_ORG;
    if ((action == ACT_DOT_EQU || action == ACT_DOT_FLAG) && st.kind == ST_DIRECTIVE) {
      const auto items = split_items(operands_of(line));
      if (items.size() == 2) name = defined_name(items[0]);
    }
    if (name.empty()) continue;
    const std::string lower = lower_case(name);
    std::uint8_t chip_address = 0;
    unsigned value = 0;
    if (line.file != 0 && st.kind == ST_DIRECTIVE && (action == ACT_EQU || action == ACT_DEFINE) &&
        book_.chip->lookup_value(lower.c_str(), &chip_address) == 0 &&
        register_value(operands_of(line), *book_.chip, value)) {
      // A register file's line for a name the chip set has: the same address
      // is the set's name already, another one is a clash.
      if (value == chip_address) {
        register_lines_[i] = name + " is " + hex_text(chip_address) + " in korvax's " + book_.chip_name + " set too";
        continue;
      }
      register_lines_[i] = "!" + name + " is " + hex_text(value) + " here, and " + hex_text(chip_address) +
                           " in korvax's " + book_.chip_name +
                           " set: choose the chip set with that address, or rename it";
    }
    book_.defined.insert(lower);
    book_.defined_at.emplace(lower, i);
    if (st.kind == ST_DIRECTIVE) book_.definition_tokens.emplace(lower, operands_of(line));
    const bool is_label = st.kind != ST_DIRECTIVE || (action != ACT_EQU && action != ACT_DEFINE &&
                                                      action != ACT_DOT_EQU && action != ACT_DOT_FLAG);
    if (is_label) {
      book_.code_labels.insert(lower);
      label_line_.emplace(lower, i);
    } else if (action == ACT_EQU || action == ACT_DEFINE) {
      unsigned value = 0;
      std::uint16_t computed = 0;
      std::string why;
      if (known_value(operands_of(line), book_, value))
        book_.values[lower] = static_cast<std::uint16_t>(value);
      else if (evaluate(
                   operands_of(line),
                   [&](const std::string& name, std::uint16_t& v) {
                     const auto found = book_.values.find(name);
                     if (found == book_.values.end()) return false;
                     v = found->second;
                     return true;
                   },
                   computed, why))
        book_.values[lower] = computed;  // an expression of names defined above
    } else {
      const auto items = split_items(operands_of(line));
      unsigned value = 0;
      if (items.size() == 2 && known_value(items[1], book_, value))
        book_.values[lower] = static_cast<std::uint16_t>(value);
    }
  }
  // Names korvax would read as something else get a name of their own.
  for (const std::string& lower : book_.defined) {
    std::string reason;
    std::uint8_t byte = 0;
    char copy[256];
    const std::size_t length = std::min(lower.size(), sizeof copy - 1);
    lower.copy(copy, length);
    copy[length] = '\0';
    if (mnemonic_table.lookup(lower.c_str()) >= 0 || directive_table.lookup(lower.c_str()) >= 0)
      reason = "a korvax keyword";
    else if (is_register_word(lower)) {
      register_names_.insert(lower);  // refused where it is defined
      continue;
    } else if (lower == "low" || lower == "high")
      reason = "a korvax operator";
    else if (is_operator_word(lower))
      reason = "an operator in the expressions of other assemblers";
    else if (book_.chip->lookup_value(lower.c_str(), &byte) == 0)
      reason = std::string("an SFR name of the ") + book_.chip_name + " set";
    else if (check_label(copy) != 0 || lower.size() >= sizeof copy)
      reason = "no korvax name (letters, digits, _ and . only)";
    if (reason.empty()) continue;
    std::string base = lower;
    for (char& c : base)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) c = '_';
    const std::string renamed = book_.unique_name(base == lower ? base + "_" : base);
    book_.renamed[lower] = renamed;
    renames_why_[lower] = reason;
  }
}

void Converter::plan_branches() {
  run_.assign(end_line_, 0);
  offset_.assign(end_line_, 0);
  least_offset_.assign(end_line_, 0);
  run_base_.assign(1, 0);
  std::size_t run = 0;
  unsigned offset = 0, least = 0;
  bool base_known = true;  // code starts at 0000h until an ORG says otherwise
  unsigned base = 0;
  unsigned highest_end = 0;
  bool bounded = true;
  for (std::size_t i = 0; i < end_line_; ++i) {
    const Line& line = lines_[i];
    const Statement& st = line.statement;
    run_[i] = run;
    offset_[i] = offset;
    least_offset_[i] = least;
    if (line.pre != Line::KEPT) continue;
    unsigned size = 0, least_size = 0;
    if (st.kind == ST_INSTRUCTION) {
      size = st.mnemonic >= GENERIC_CALL ? LONG_FORM_SIZE : longest_form[st.mnemonic];
      least_size = st.mnemonic >= GENERIC_CALL ? SJMP_SIZE : 1;
    } else if (st.kind == ST_DIRECTIVE) {
      const Action action = st.directive->action;
      unsigned value = 0;
      std::vector<Token> operands = operands_of(line);
      if (action == ACT_CSEG) {
        const auto at = non_blank(operands);
        if (!at.empty()) operands.erase(operands.begin(), operands.begin() + static_cast<long>(at[0]) + 1);
      }
      if (action == ACT_DB || action == ACT_DW) {
        size = data_size(operands, action == ACT_DW);
      } else if (action == ACT_DS) {
        if (known_value(operands, book_, value, i)) {
          size = value;
        } else {
          bounded = false;
          ++run;
          run_base_.push_back(-1);
          offset = least = 0;
          continue;
        }
      } else if (action == ACT_ORG || action == ACT_CSEG) {
        ++run;
        offset = least = 0;
        base_known = known_value(operands, book_, base, i);
        bounded &= base_known;
        run_base_.push_back(base_known ? static_cast<long>(base) : -1);
        run_[i] = run;
        least_offset_[i] = offset_[i] = 0;
        continue;
      }
      least_size = size;
    }
    offset += size;
    least += least_size;
    if (base_known) highest_end = std::max(highest_end, base + offset);
  }
  first_page_ = bounded && highest_end < FIRST_PAGE_END;
}

// The short form of a generic CALL or JMP on line `index`, or "" when the
// target is not provably in reach (see the man page's reach rule).
std::string Converter::short_form(std::size_t index, const std::string& keyword) {
  if (!options_.short_branches) return "";
  const Line& line = lines_[index];
  const std::vector<Token> operands = operands_of(line);
  const auto at = non_blank(operands);
  if (at.size() != 1) return "";
  const Token& target = operands[at[0]];
  std::size_t target_line = index;
  if (!is_punct(target, '$')) {
    if (target.kind != TOKEN_WORD) return "";
    auto found = label_line_.find(lower_case(target.text));
    if (found == label_line_.end()) return "";
    target_line = found->second;
  }
  const bool jump = lower_case(keyword) == "jmp";
  if (jump && target_line < end_line_ && run_[target_line] == run_[index]) {
    const Statement& at_target = lines_[target_line].statement;
    const bool moves = at_target.kind == ST_DIRECTIVE &&
                       (at_target.directive->action == ACT_ORG || at_target.directive->action == ACT_CSEG ||
                        at_target.directive->action == ACT_DS);
    if (!moves && target_line <= index && offset_[index] + SJMP_SIZE - offset_[target_line] <= 128) return "sjmp";
    if (!moves && target_line > index && offset_[target_line] - offset_[index] - LONG_FORM_SIZE <= 127) return "sjmp";
  }
  if (first_page_ && target_line < end_line_) return jump ? "ajmp" : "acall";
  if (target_line < end_line_ && same_page(index, target_line)) return jump ? "ajmp" : "acall";
  return "";
}

// Whether the address after a short CALL or JMP on line `index` and the
// address of line `target` provably lie in one 2 KiB page: both runs start at
// known addresses, and each address lies between its value with every
// statement before at its shortest and at its longest.
bool Converter::same_page(std::size_t index, std::size_t target) const {
  const long from = run_base_[run_[index]], to = run_base_[run_[target]];
  if (from < 0 || to < 0) return false;
  const Statement& at_target = lines_[target].statement;
  if (at_target.kind == ST_DIRECTIVE &&
      (at_target.directive->action == ACT_ORG || at_target.directive->action == ACT_CSEG))
    return false;
  const long ends[] = {from + least_offset_[index] + SJMP_SIZE, from + offset_[index] + SJMP_SIZE,
                       to + least_offset_[target], to + offset_[target]};
  for (const long end : ends)
    if (end >> 11 != ends[0] >> 11 || end > 0xFFFF) return false;
  return true;
}

// The first name in `tokens` that korvax would not know yet on line `index`:
// defined further down, directly or through the text of an EQU name. Each
// name's text is searched once, so that names built on names cost no more
// than their texts.
std::string Converter::defined_later(const std::vector<Token>& tokens, std::size_t index) const {
  std::set<std::string> seen;
  std::vector<std::pair<const std::vector<Token>*, std::size_t>> stack = {{&tokens, 0}};
  while (!stack.empty()) {
    auto& [text, next] = stack.back();
    if (next == text->size()) {
      stack.pop_back();
      continue;
    }
    const Token& token = (*text)[next++];
    if (token.kind != TOKEN_WORD) continue;
    const std::string lower = lower_case(token.text);
    auto at = book_.defined_at.find(lower);
    if (at == book_.defined_at.end()) continue;
    if (at->second > index) return token.text;
    auto inner = book_.definition_tokens.find(lower);
    if (inner != book_.definition_tokens.end() && seen.insert(lower).second) stack.emplace_back(&inner->second, 0);
  }
  return "";
}

// An include line that is followed: korvax's #include of the converted file,
// at the start of the line, with the comment where it stood.
bool Converter::convert_include(const Line& line, std::vector<Token>& code) {
  const std::string was = trimmed(code);
  const std::string now = "#include " + conversion_.files[line.include_file].output;
  if (was != now) note(static_cast<std::size_t>(&line - lines_.data()) + 1, was + " written as " + now);
  Token tail{TOKEN_BLANK, " ", {}};
  if (!code.empty() && code.back().kind == TOKEN_BLANK) tail = code.back();
  code.assign(1, Token{TOKEN_WORD, now, {}});
  if (!line.scanned.comment.empty()) code.push_back(tail);
  return true;
}

bool Converter::rewrite_operands(OperandRewriter& rewriter, std::vector<Token>& code, std::size_t from,
                                 bool (OperandRewriter::*rewrite)(std::vector<Token>&)) {
  std::vector<Token> operands(code.begin() + static_cast<long>(from), code.end());
  std::vector<Token> out;
  bool ok = true;
  bool first = true;
  for (auto& item : split_items(operands)) {
    if (!first) out.push_back(Token{TOKEN_PUNCT, ",", {}});
    first = false;
    ok &= (rewriter.*rewrite)(item);
    out.insert(out.end(), item.begin(), item.end());
  }
  code.erase(code.begin() + static_cast<long>(from), code.end());
  code.insert(code.end(), out.begin(), out.end());
  return ok;
}

// Rewrites the tokens of one statement. `before` receives lines to write
// above it; `dropped` tells that only the line's comment stays; `check` is the
// short comment for the user to check something. Returns false when refused.
bool Converter::convert_statement(std::size_t index, OperandRewriter& rewriter, std::vector<Token>& code,
                                  std::vector<std::string>& before, bool& dropped, std::string& check) {
  Line& line = lines_[index];
  const Statement& st = line.statement;
  const std::size_t number = index + 1;
  const std::string keyword = st.keyword != std::string::npos ? code[st.keyword].text : "";
  const std::string lower = lower_case(keyword);

  for (const std::string& text : line.pre_notes) note(number, text);
  if (!line.refusal.empty()) {
    error(number, line.refusal);
    return false;
  }
  if (line.pre == Line::DROPPED) {
    dropped = true;
    return true;
  }
  if (line.include_file != std::string::npos || !line.include_error.empty()) {
    if (!line.include_error.empty()) {
      error(number, line.include_error);
      return false;
    }
    return convert_include(line, code);
  }
  const auto register_line = register_lines_.find(index);
  if (register_line != register_lines_.end()) {
    if (register_line->second[0] == '!') {
      error(number, register_line->second.substr(1));
      return false;
    }
    dropped = true;
    note(number,
         (line.c_form.empty() ? trimmed(line.scanned.code) : line.c_form) + " dropped: " + register_line->second);
    return true;
  }
  if (!line.c_form.empty()) note(number, line.c_form + " written as " + trimmed(code));
  if (st.kind == ST_DIRECTIVE && st.directive->action == ACT_END && line.file != 0) {
    error(number, keyword + " in an included file: korvax reads every included file to its end");
    return false;
  }

  // The label (or defined name) first: "$" stands for it.
  if (st.label != std::string::npos && register_names_.count(lower_case(code[st.label].text))) {
    error(number,
          code[st.label].text + " is a register, and no name can stand for it in korvax or here: choose another name");
    return false;
  }
  if (st.label != std::string::npos) {
    Token& label = code[st.label];
    const std::string label_lower = lower_case(label.text);
    auto renamed = book_.renamed.find(label_lower);
    if (renamed != book_.renamed.end()) {
      note(number, label.text + " renamed " + renamed->second + ": " + label.text + " is " + renames_why_[label_lower]);
      replace_keeping_columns(code, st.label, renamed->second);
    }
    rewriter.here = code[st.label].text;
  }

  // korvax ends a mnemonic or directive at a blank only: "DB'a'" and "SJMP$" need one.
  if ((st.kind == ST_INSTRUCTION || st.kind == ST_DIRECTIVE) && st.keyword + 1 < code.size() &&
      code[st.keyword + 1].kind != TOKEN_BLANK) {
    code.insert(code.begin() + static_cast<long>(st.keyword) + 1, Token{TOKEN_BLANK, " ", {}});
    note(number, "blank put after " + keyword + ": korvax reads a keyword only up to a blank");
  }

  switch (st.kind) {
    case ST_EMPTY:
    case ST_LABEL_ONLY: return true;
    case ST_DOLLAR_CONTROL:
    case ST_HASH: {
      const std::vector<std::size_t> at = non_blank(code);
      const std::size_t word_at = st.kind == ST_HASH ? at[0] + 1 : st.keyword;
      const std::string word = word_at < code.size() ? lower_case(code[word_at].text) : "";
      if (st.kind == ST_HASH && word != "include" && control_table.lookup(word.c_str()) >= 0) return true;
      std::string file;
      if (include_name(line, file) && register_file(file)) {
        dropped = true;
        const int derivative = register_file(file)->derivative;
        if (derivative == DERIVATIVE_NONE)
          note(number, "include of " + file + " dropped: korvax knows the SFRs of the chip chosen on its command line");
        else
          note(number,
               "include of " + file + " dropped: korvax knows the SFRs of the chip chosen on its command line, " +
                   "and the " + derivative_name(derivative) + "'s others come from the derivatives' table" +
                   (options_.derivative != DERIVATIVE_NONE && options_.derivative != derivative
                        ? std::string(" (--derivative chose the ") + derivative_name(book_.derivative) + " instead)"
                        : std::string()));
        return true;
      }
      if (st.kind == ST_HASH) {
        error(number, word == "define" ? DEFINE : word == "undef" ? MACRO : CONDITIONAL);
        return false;
      }
      dropped = true;
      const std::string control = "$" + code[st.keyword].text;
      const auto siemens = std::find_if(std::begin(mod_chips), std::end(mod_chips),
                                        [&](const ModChip& chip) { return word == chip.control; });
      if (siemens != std::end(mod_chips))
        note(number, control + " dropped: " +
                         (options_.chip ? std::string("the command line chose the ") + book_.chip_name + " set"
                                        : std::string("it chooses korvax's ") + siemens->name +
                                              " set; assemble with korvax -" + siemens->name));
      else if (std::any_of(std::begin(known_mod_controls), std::end(known_mod_controls),
                           [&](const char* known) { return word == known; }))
        note(number, control + " dropped: korvax knows the SFRs of the chip chosen on its command line");
      else if (word.compare(0, 3, "mod") == 0 || word.compare(0, 5, "nomod") == 0)
        note(number, control + " dropped: korvax-port does not know that chip; the SFRs korvax's " + book_.chip_name +
                         " set lacks come from the derivatives' table, best chosen with --derivative");
      else
        note(number, control + " dropped: korvax has no such control");
      return true;
    }
    case ST_UNKNOWN:
      error(number, (st.keyword != std::string::npos ? code[st.keyword].text : join_tokens(code)) +
                        " is no instruction or directive");
      return false;
    case ST_INSTRUCTION: {
      if (st.mnemonic >= GENERIC_CALL) {
        const bool jump = st.mnemonic == GENERIC_JUMP;
        std::string chosen = short_form(index, keyword);
        const bool made_long = chosen.empty();
        if (made_long) chosen = jump ? "ljmp" : "lcall";
        chosen = in_case_of(chosen, keyword);
        note(number, keyword + " written as " + chosen +
                         (made_long ? (options_.short_branches ? ": the target is not provably in reach"
                                                               : ": the long form reaches everywhere")
                                    : ": the target is in reach"));
        if (made_long) check = jump ? "port: jump made long" : "port: call made long";
        replace_keeping_columns(code, st.keyword, chosen);
      }
      const auto items = split_items(operands_of(line));
      rewriter.wide_immediate = lower == "mov" && !items.empty() && lower_case(trimmed(items[0])) == "dptr";
      return rewrite_operands(rewriter, code, st.keyword + 1, &OperandRewriter::instruction_operand);
    }
    case ST_DIRECTIVE: break;
  }

  const Action action = st.directive->action;
  const std::size_t after = st.keyword + 1;
  if (action == ACT_ORG || action == ACT_CSEG || action == ACT_DS) {
    const std::string later = defined_later(operands_of(line), index);
    if (!later.empty()) {
      error(number, keyword + " names " + later +
                        ", which is defined further down: korvax moves the location counter only by a value known "
                        "when it reaches the line");
      return false;
    }
  }
  auto set_keyword = [&](const char* word) { replace_keeping_columns(code, st.keyword, in_case_of(word, keyword)); };
  switch (action) {
    case ACT_REFUSE: error(number, keyword + ": " + st.directive->refusal); return false;
    case ACT_DROP: {
      note(number, keyword + " dropped: " + st.directive->refusal);
      if (st.label == std::string::npos) {
        dropped = true;
        return true;
      }
      // A label on the line stays, alone, with its colon.
      bool colon = false;
      for (std::size_t i = st.label + 1; i < st.keyword; ++i) colon |= is_punct(code[i], ':');
      code.erase(code.begin() + static_cast<long>(st.keyword), code.end());
      if (!colon) code.insert(code.begin() + static_cast<long>(st.label) + 1, Token{TOKEN_PUNCT, ":", {}});
      if (line.scanned.comment.empty())
        while (!code.empty() && code.back().kind == TOKEN_BLANK) code.pop_back();
      return true;
    }
    case ACT_END: return true;  // handled by the caller
    case ACT_ORG:
      if (lower[0] == '.') {
        set_keyword("org");
        note(number, keyword + " written as org");
      }
      return rewrite_operands(rewriter, code, after, &OperandRewriter::expression);
    case ACT_CSEG: {
      const std::vector<std::size_t> at = non_blank(code);
      std::size_t at_word = std::string::npos;
      for (std::size_t i : at)
        if (i > st.keyword) {
          at_word = i;
          break;
        }
      if (at_word == std::string::npos || lower_case(code[at_word].text) != "at") {
        error(number, keyword + ": " + SEGMENTS);
        return false;
      }
      std::size_t erase_end = at_word + 1;
      while (erase_end < code.size() && code[erase_end].kind == TOKEN_BLANK) ++erase_end;
      const std::string written = keyword + " " + code[at_word].text;
      code.erase(code.begin() + static_cast<long>(at_word), code.begin() + static_cast<long>(erase_end));
      set_keyword("org");
      note(number, written + " written as org");
      return rewrite_operands(rewriter, code, after, &OperandRewriter::expression);
    }
    case ACT_DB:
    case ACT_DW:
      if (lower[0] == '.') {
        set_keyword(action == ACT_DB ? "db" : "dw");
        note(number, keyword + " written as " + code[st.keyword].text);
      }
      return rewrite_operands(rewriter, code, after,
                              action == ACT_DB ? &OperandRewriter::db_item : &OperandRewriter::expression);
    case ACT_DS: {
      bool ok = rewrite_operands(rewriter, code, after, &OperandRewriter::expression);
      if (rewriter.here.empty()) {
        rewriter.here = book_.unique_name("here_" + std::to_string(line.number));
        rewriter.here_made = true;
      }
      std::size_t first = after;
      while (first < code.size() && code[first].kind == TOKEN_BLANK) ++first;
      if (first == code.size()) {
        error(number, keyword + " without a size");
        return false;
      }
      code.insert(code.begin() + static_cast<long>(first), Token{TOKEN_PUNCT, "+", {}});
      code.insert(code.begin() + static_cast<long>(first), Token{TOKEN_WORD, rewriter.here, {}});
      set_keyword("org");
      const std::string size = trimmed(std::vector<Token>(code.begin() + static_cast<long>(first) + 2, code.end()));
      note(number, keyword + " " + size + " written as " + code[st.keyword].text + " " + rewriter.here + "+" + size +
                       ": korvax reserves space by moving the location counter");
      return ok;
    }
    case ACT_EQU:
    case ACT_DEFINE:
    case ACT_DOT_EQU:
    case ACT_DOT_FLAG: break;
  }

  // Definitions: name equ value.
  std::string name;
  std::vector<Token> value;
  if (action == ACT_DOT_EQU || action == ACT_DOT_FLAG) {
    auto items = split_items(std::vector<Token>(code.begin() + static_cast<long>(after), code.end()));
    if (items.size() != 2 || defined_name(items[0]).empty()) {
      error(number, keyword + " needs a name and a value");
      return false;
    }
    name = defined_name(items[0]);
    auto renamed = book_.renamed.find(lower_case(name));
    if (renamed != book_.renamed.end()) {
      note(number, name + " renamed " + renamed->second + ": " + name + " is " + renames_why_[lower_case(name)]);
      name = renamed->second;
    }
    value = items[1];
  } else {
    value.assign(code.begin() + static_cast<long>(after), code.end());
  }
  rewriter.here.clear();  // "$" in a definition needs a label line above it
  const std::string value_text = lower_case(trimmed(value));
  if (is_register_word(value_text) || (!value_text.empty() && value_text[0] == '@')) {
    error(number, "korvax cannot give the register " + trimmed(value) + " another name: write the register");
    return false;
  }
  if (value_text.empty()) {
    error(number, keyword + " without a value");
    return false;
  }
  const bool ok = rewriter.expression(value);
  if (rewriter.here_made) before.push_back(rewriter.here + ":");
  if (action == ACT_DOT_EQU || action == ACT_DOT_FLAG) {
    // The name must be the line's first word.
    while (!value.empty() && value.front().kind == TOKEN_BLANK) value.erase(value.begin());
    std::vector<Token> rebuilt{Token{TOKEN_WORD, name + " equ ", {}}};
    rebuilt.insert(rebuilt.end(), value.begin(), value.end());
    note(number, keyword + " " + name + ", ... written as " + name + " equ ...");
    code = std::move(rebuilt);
    return ok;
  }
  code.erase(code.begin() + static_cast<long>(after), code.end());
  code.insert(code.end(), value.begin(), value.end());
  if (action == ACT_DEFINE) {
    set_keyword("equ");
    note(number, keyword + " written as " + code[st.keyword].text + ": korvax has one kind of name for every address");
  }
  return ok;
}

std::vector<std::string> Converter::convert_line(std::size_t index, bool& refused) {
  Line& line = lines_[index];
  const std::size_t number = index + 1;
  std::vector<std::string> out;
  const std::size_t findings_before = conversion_.findings.size();
  if (!line.scanned.error.empty()) error(number, line.scanned.error);
  if (line.scanned.comment_rewritten) note(number, "comment written with ;");
  std::vector<Token> code = line.scanned.code;
  OperandRewriter rewriter(book_, conversion_.findings, number);
  rewriter.here_number = line.number;
  std::vector<std::string> before;
  bool dropped = false;
  std::string check;
  if (line.scanned.error.empty()) (void)convert_statement(index, rewriter, code, before, dropped, check);
  // The line's own findings are the ones it added.
  refused = std::any_of(conversion_.findings.begin() + static_cast<long>(findings_before), conversion_.findings.end(),
                        [](const Finding& f) { return f.error; });
  if (refused) {
    out.push_back(UNCONVERTED_MARK + line.text);
    return out;
  }
  std::string text = dropped ? std::string() : join_tokens(code);
  if (rewriter.here_made && before.empty()) {
    // A new label for "$": it takes the place of the line's leading blanks.
    std::size_t blanks = 0;
    while (blanks < text.size() && (text[blanks] == ' ' || text[blanks] == '\t')) ++blanks;
    const std::string label = rewriter.here + ":";
    std::string rest = text.substr(blanks);
    std::string gap = text.substr(0, blanks);
    if (gap.find('\t') == std::string::npos && gap.size() > label.size())
      gap = gap.substr(label.size());
    else if (gap.empty() || gap.find('\t') == std::string::npos)
      gap = " ";
    text = label + gap + rest;
  }
  std::string comment = line.scanned.comment;
  if (line.scanned.comment_rewritten && !comment.empty() && !text.empty() && text.back() != ' ' && text.back() != '\t')
    text += ' ';
  if (!check.empty()) {
    if (comment.empty()) {
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      comment = " ; " + check;
    } else {
      comment += " (" + check + ")";
    }
  }
  if (dropped) {
    // Only the comment of a dropped line stays, where it stood.
    text.clear();
    const std::size_t at =
        comment.empty() || line.scanned.comment_rewritten ? std::string::npos : line.text.find(comment);
    if (at != std::string::npos) {
      text = line.text.substr(0, at);
      for (char& c : text)
        if (c != '\t') c = ' ';
    }
  }
  out.insert(out.end(), before.begin(), before.end());
  out.push_back(text + comment);
  return out;
}

Conversion Converter::run() {
  std::string fault;
  if (!load(0, source_, 0, fault)) {
    conversion_.errors = 1;
    return conversion_;
  }
  std::set<std::string> words;
  for (const Line& line : lines_)
    for (const Token& token : line.scanned.code)
      if (token.kind == TOKEN_WORD) words.insert(lower_case(token.text));
  lines_ = MacroExpander(std::move(words)).run(lines_);
  // Without a chip option, a $MOD control of a Siemens chip chooses the set.
  for (const Line& line : lines_) {
    if (options_.chip || line.statement.kind != ST_DOLLAR_CONTROL) continue;
    const std::string word = lower_case(line.scanned.code[line.statement.keyword].text);
    for (const ModChip& chip : mod_chips) {
      if (word == chip.control) {
        book_.chip = &chip.table();
        book_.chip_name = chip.name;
      }
    }
  }
  conversion_.chip_name = book_.chip_name;
  preprocess();
  learn_names();
  plan_branches();
  std::vector<std::string> bodies(conversion_.files.size());
  BlockTracker blocks;
  blocks.start(lines_.data());
  for (std::size_t i = 0; i < end_line_; ++i) {
    bool refused = false;
    std::vector<std::string> out;
    const std::size_t opened = lines_[i].pre == Line::KEPT ? blocks.inside(lines_[i]) : 0;
    if (lines_[i].pre == Line::NOT_ASSEMBLED) {
      for (const std::string& text : lines_[i].pre_notes) note(i + 1, text);
      // Kept whole as a comment, within korvax's line length.
      out.assign(1, ";" + lines_[i].text);
      if (out[0].size() > KORVAX_LINE_LIMIT) out[0].resize(KORVAX_LINE_LIMIT);
    } else if (opened) {
      error(i + 1, std::string("inside the ") + blocks.kind() + " begun on line " +
                       std::to_string(lines_[opened - 1].number) + ": not converted");
      refused = true;
    } else {
      out = convert_line(i, refused);
    }
    for (const std::string& text : out) {
      if (text.size() > KORVAX_LINE_LIMIT && !refused) {
        error(i + 1, "the line would be " + std::to_string(text.size()) + " characters long; korvax reads at most " +
                         std::to_string(KORVAX_LINE_LIMIT));
        refused = true;
      }
    }
    if (refused) {
      // Marked whole, and short enough that korvax reads it as one comment.
      out.assign(1, UNCONVERTED_MARK + lines_[i].text);
      if (out[0].size() > KORVAX_LINE_LIMIT) out[0].resize(KORVAX_LINE_LIMIT);
    }
    std::string& body = bodies[lines_[i].file];
    std::vector<std::size_t>& origins = conversion_.files[lines_[i].file].lines;
    for (std::size_t k = 0; k < out.size(); ++k) {
      origins.push_back(lines_[i].number);
      body += out[k];
      body += k + 1 < out.size() ? "\n" : lines_[i].ending;
    }
  }
  if (end_line_ < lines_.size()) {
    const std::size_t after = lines_.size() - end_line_ - 1;
    const Line& end = lines_[end_line_];
    note(end_line_ + 1, end.scanned.code[end.statement.keyword].text + " dropped" +
                            (after ? ", and the " + std::to_string(after) + " line(s) after it" : std::string()) +
                            ": korvax assembles to the end of the file");
    // The END line's own comment stays.
    const std::string& comment = lines_[end_line_].scanned.comment;
    if (!comment.empty()) {
      bodies[0] += comment + lines_[end_line_].ending;
      conversion_.files[0].lines.push_back(lines_[end_line_].number);
    }
  }
  if (std::none_of(bodies.begin(), bodies.end(), holds_statement))
    error(end_line_ < lines_.size() ? end_line_ + 1 : 1, "the source holds no statement to convert");

  // SFRs the chip set lacks, defined at the top of the main file.
  std::string top;
  if (!book_.borrowed.empty()) {
    for (const auto& [lower, sfr] : book_.borrowed)
      note(sfr.first_line, lower + " is no SFR of the " + std::string(book_.chip_name) + " set: defined as " +
                               hex_text(static_cast<unsigned>(sfr.address)) + " (" + sfr.derivatives + ") at the top");
    top = "; SFRs that korvax's " + std::string(book_.chip_name) + " set lacks, from korvax-port's table\n";
    for (const auto& [lower, sfr] : book_.borrowed) {
      std::string line = lower;
      line.resize(std::max<std::size_t>(line.size() + 1, 8), ' ');
      line += "equ     " + hex_text(static_cast<unsigned>(sfr.address));
      line.resize(std::max<std::size_t>(line.size() + 1, 24), ' ');
      top += line + "; " + sfr.derivatives + "\n";
    }
  }
  bodies[0] = top + bodies[0];
  conversion_.files[0].lines.insert(conversion_.files[0].lines.begin(),
                                    static_cast<std::size_t>(std::count(top.begin(), top.end(), '\n')), 0);
  for (std::size_t k = 0; k < bodies.size(); ++k) conversion_.files[k].text = std::move(bodies[k]);
  conversion_.text = conversion_.files[0].text;
  std::stable_sort(conversion_.findings.begin(), conversion_.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  // Each finding named by its own file and line.
  for (Finding& finding : conversion_.findings) {
    if (finding.line == 0 || finding.line > lines_.size()) continue;
    const Line& line = lines_[finding.line - 1];
    finding.file = line.file;
    finding.line = line.number;
  }
  conversion_.errors = static_cast<int>(std::count_if(conversion_.findings.begin(), conversion_.findings.end(),
                                                      [](const Finding& f) { return f.error; }));
  return conversion_;
}

}  // namespace

Conversion convert_program(const std::string& path, const std::string& output, const std::string& source,
                           const PortOptions& options, const SourceReader& reader) {
  Converter converter(path, output, source, options, reader);
  return converter.run();
}

Conversion convert_source(const std::string& source, const PortOptions& options) {
  return convert_program("", "", source, options, SourceReader());
}
