/*
 * Evaluates a debugger expression against the machine's registers and memories and the program's
 * symbols. It works by recursive descent straight over the text, computing values as it parses,
 * with no tree in between. The grammar levels call one another from the loosest operator down to a
 * single operand, sharing one read position and one error message. A false return means the
 * message is set, and it unwinds the parse up to evaluate().
 */
#include "dap/expressions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "lexicon/sfr_tables.h"
#include "symbols/evaluator.h"

namespace dap {

namespace {

constexpr int MAX_DEPTH = 64;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '?'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '?'; }

// The registers an instruction names without an address.
struct NamedRegister {
  const char* name;
  long (*read)(const sim::Machine&);
  bool is_bit;
};

long carry_of(const sim::Machine& m) { return (m.psw() & sim::PSW_CY) ? 1 : 0; }

// Matched against the word in lower case, so the names here must be lower case too. The carry
// entries are marked as bits and print as a bare 0 or 1.
const NamedRegister named_registers[] = {
    {"a", [](const sim::Machine& m) -> long { return m.acc(); }, false},
    {"pc", [](const sim::Machine& m) -> long { return m.s.pc; }, false},
    {"dptr", [](const sim::Machine& m) -> long { return m.dptr(); }, false},
    {"c", carry_of, true},
    {"cy", carry_of, true},
};

// Good for one parse: the read position and the error are not reset. The text, machine and program
// are held by reference and must outlive the parser.
class Parser {
 public:
  Parser(const std::string& text, const sim::Machine& machine, const DebugProgram& program)
      : text_(text), machine_(machine), program_(program), names_(sim::name_set(machine.chip())) {}

  bool parse(Value* value, std::string* error) {
    // The whole text must be used up: "1 2" stops after the 1 and reports the 2 as unexpected. On
    // failure *value may already hold a partial result.
    bool ok = expression(*value, 0) && (skip(), at_ == text_.size() || fail("unexpected '" + text_.substr(at_) + "'"));
    if (!ok) *error = error_;
    return ok;
  }

 private:
  void skip() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // A one-character operator never takes the first half of a longer one.
  bool take(const char* token) {
    skip();
    std::size_t length = std::strlen(token);
    if (text_.compare(at_, length, token) != 0) return false;
    // Without this, bitwise() would take the first | of "1 || 2" and then fail on the second as a
    // missing operand.
    if (length == 1 && at_ + 1 < text_.size()) {
      char next = text_[at_ + 1];
      if ((token[0] == '&' || token[0] == '|') && next == token[0]) return false;
      if ((token[0] == '<' || token[0] == '>' || token[0] == '!') && next == '=') return false;
    }
    at_ += length;
    return true;
  }
  bool fail(const std::string& message) {
    // The first message is kept. The result is false in every case, so a caller can record an
    // error and leave in one statement.
    if (error_.empty()) error_ = message;
    return false;
  }

  // Precedence climbing: || && == != < <= > >= | ^ & + - * / %
  bool expression(Value& out, int depth) {
    // Parentheses, brackets and the low/high groups come back here one level deeper, so 64 nested
    // parentheses pass and a 65th is refused.
    if (depth > MAX_DEPTH) return fail("the expression nests too deeply");
    if (!logic_and(out, depth)) return false;
    while (take("||")) {
      Value right;
      // The right side is evaluated even when the left already decides, so "1 || 1/0" fails with a
      // division by zero. The same holds for &&.
      if (!logic_and(right, depth)) return false;
      out = {(out.number || right.number) ? 1 : 0, true};
    }
    return true;
  }
  bool logic_and(Value& out, int depth) {
    if (!comparison(out, depth)) return false;
    while (take("&&")) {
      Value right;
      if (!comparison(right, depth)) return false;
      out = {(out.number && right.number) ? 1 : 0, true};
    }
    return true;
  }
  bool comparison(Value& out, int depth) {
    if (!bitwise(out, depth)) return false;
    static const char* const operators[] = {"==", "!=", "<=", ">=", "<", ">"};
    for (const char* op : operators) {
      if (!take(op)) continue;
      Value right;
      if (!bitwise(right, depth)) return false;
      long a = out.number, b = right.number;
      // The first character picks the relation; for a bare < or > op[1] is the terminating zero,
      // which selects the strict form.
      bool result = op[0] == '='   ? a == b
                    : op[0] == '!' ? a != b
                    : op[0] == '<' ? (op[1] ? a <= b : a < b)
                                   : (op[1] ? a >= b : a > b);
      out = {result ? 1 : 0, true};
      // Only one comparison is taken per level: "1 < 2 < 3" leaves "< 3" for parse() to refuse, so
      // a chain needs parentheses.
      return true;
    }
    return true;
  }
  bool bitwise(Value& out, int depth) {
    if (!sum(out, depth)) return false;
    for (;;) {
      // The three operators share one level and run left to right: "1 | 2 & 2" is (1 | 2) & 2 = 2.
      // They bind tighter than the comparisons, so "p1 & 1 == 1" compares the masked value.
      char op = take("|") ? '|' : take("^") ? '^' : take("&") ? '&' : 0;
      if (!op) return true;
      Value right;
      if (!sum(right, depth)) return false;
      out.number = op == '|'   ? out.number | right.number
                   : op == '^' ? out.number ^ right.number
                               : out.number & right.number;
      // Two bits combine to a bit; with a number on either side the result is a number.
      out.is_bit = out.is_bit && right.is_bit;
    }
  }
  bool sum(Value& out, int depth) {
    if (!product(out, depth)) return false;
    for (;;) {
      char op = take("+") ? '+' : take("-") ? '-' : 0;
      if (!op) return true;
      Value right;
      if (!product(right, depth)) return false;
      // A sum is a number even for two bits, since c + c can be 2.
      out = {op == '+' ? out.number + right.number : out.number - right.number, false};
    }
  }
  bool product(Value& out, int depth) {
    if (!unary(out, depth)) return false;
    for (;;) {
      char op = take("*") ? '*' : take("/") ? '/' : take("%") ? '%' : 0;
      if (!op) return true;
      Value right;
      if (!unary(right, depth)) return false;
      // Checked before the division below, which would be undefined for zero; % needs it as well.
      if (op != '*' && right.number == 0) return fail("division by zero");
      // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
      out = {op == '*'   ? out.number * right.number
             : op == '/' ? out.number / right.number
                         : out.number % right.number,
             false};
    }
  }
  bool unary(Value& out, int depth) {
    if (take("!")) {
      if (!unary(out, depth + 1)) return false;
      out = {out.number ? 0 : 1, true};
      return true;
    }
    if (take("-")) {
      if (!unary(out, depth + 1)) return false;
      out = {-out.number, false};
      return true;
    }
    if (take("~")) {
      if (!unary(out, depth + 1)) return false;
      // A bit flips between 0 and 1, while a number is complemented in 16 bits: with a = 12h, ~a
      // is 0FFEDh, and low(~a) gives the byte 0EDh.
      out = {out.is_bit ? !out.number : ~out.number & 0xFFFF, out.is_bit};
      return true;
    }
    return primary(out, depth);
  }

  bool bracketed(Value& out, int depth) {
    if (!expression(out, depth + 1)) return false;
    if (!take("]")) return fail("']' expected");
    return true;
  }

  bool primary(Value& out, int depth) {
    skip();
    if (at_ >= text_.size()) return fail("an operand is missing");
    // Read after skip(), so c is the character the take() calls below look at; a failed take()
    // leaves it in place for the tests that follow.
    char c = text_[at_];
    if (take("(")) {
      if (!expression(out, depth + 1)) return false;
      return take(")") || fail("')' expected");
    }
    if (take("[")) {
      Value address;
      if (!bracketed(address, depth)) return false;
      // The range is checked before the cast, which would turn 100h into 00h.
      if (address.number < 0 || address.number > 0xFF) return fail("a direct address is 00h to FFh");
      out = {machine_.peek_direct(static_cast<std::uint8_t>(address.number)), false};
      return true;
    }
    if (take("@")) return indirect(out);
    if (c == '\'') return character(out);
    if (std::isdigit(static_cast<unsigned char>(c))) return number(out);
    if (name_start(c)) return name(out, depth);
    return fail(std::string("unexpected '") + c + "'");
  }

  bool indirect(Value& out) {
    std::size_t start = at_;
    while (at_ < text_.size() && name_char(text_[at_])) ++at_;
    std::string word = lower(text_.substr(start, at_ - start));
    if (word == "r0" || word == "r1") {
      std::uint8_t address = machine_.reg(word[1] - '0');
      // Indirect access reaches internal RAM at 80h and above, where a direct address means an
      // SFR. Past the chip's RAM it reads as 0FFh: with 128 bytes and r0 = 90h, @r0 gives 0FFh.
      out = {address < machine_.ram_size() ? machine_.s.iram[address] : 0xFF, false};
      return true;
    }
    if (word == "dptr") {
      out = {machine_.s.xram[machine_.dptr()], false};
      return true;
    }
    return fail("@ takes r0, r1 or dptr");
  }

  bool character(Value& out) {
    // at_ is still on the opening quote, so the closing one must be exactly two further on.
    if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'')
      return fail("a character constant is one character in quotes");
    // The unsigned cast keeps characters from 80h up positive; 'A' gives 65.
    out = {static_cast<unsigned char>(text_[at_ + 1]), false};
    at_ += 3;
    return true;
  }

  bool number(Value& out) {
    std::size_t start = at_;
    while (at_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[at_]))) ++at_;
    // The whole run of letters and digits is one word, so a bad suffix fails the number instead of
    // being left over as a name.
    std::string word = text_.substr(start, at_ - start);
    std::uint16_t value = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      char* end = nullptr;
      unsigned long hex = std::strtoul(word.c_str() + 2, &end, 16);
      // A character that is not a hex digit stops strtoul early and leaves *end nonzero, as in
      // 0x1G. A value too long for strtoul comes back as its maximum, so the range test catches
      // that as well.
      if (*end || hex > 0xFFFF) return fail("'" + word + "' is not a number");
      out = {static_cast<long>(hex), false};
      return true;
    }
    if (parse_number(word.c_str(), &value) != EVAL_OK) return fail("'" + word + "' is not a number");
    out = {value, false};
    return true;
  }

  bool name(Value& out, int depth) {
    std::size_t start = at_;
    while (at_ < text_.size() && name_char(text_[at_])) ++at_;
    // A bit of a byte register: "p1.0", "acc.7".
    if (at_ + 1 < text_.size() && text_[at_] == '.' && std::isdigit(static_cast<unsigned char>(text_[at_ + 1])))
      at_ += 2;
    // A dot and one digit belong to the word, so p1.0 is looked up whole. Names are tried in a
    // fixed order: memories, low/high, r0 to r7, the named registers, the chip's names, then the
    // program's symbols, so a symbol spelled like an earlier one is hidden by it.
    std::string word = text_.substr(start, at_ - start);
    std::string folded = lower(word);
    for (const char* memory : {"idata", "xdata", "code"}) {
      if (folded != memory) continue;
      if (!take("[")) return fail(word + " takes an address in []");
      Value address;
      if (!bracketed(address, depth)) return false;
      return memory_cell(folded, address.number, out);
    }
    if (folded == "low" || folded == "high") {
      if (!take("(")) return fail(word + " takes a group in ()");
      if (!expression(out, depth + 1)) return false;
      if (!take(")")) return fail("')' expected");
      // With 1234h, low gives 34h and high gives 12h.
      out = {folded == "low" ? out.number & 0xFF : (out.number >> 8) & 0xFF, false};
      return true;
    }
    if (folded.size() == 2 && folded[0] == 'r' && folded[1] >= '0' && folded[1] <= '7') {
      out = {machine_.reg(folded[1] - '0'), false};
      return true;
    }
    for (const NamedRegister& named : named_registers) {
      if (folded != named.name) continue;
      out = {named.read(machine_), named.is_bit};
      return true;
    }
    std::int16_t position = names_.lookup(folded.c_str());
    if (position != NO_WORD) {
      std::uint8_t address = names_.values[position];
      // A register or bit yields its present content, a vector name its address. Any other kind
      // leaves the switch and the word is tried as a program symbol.
      switch (sfr_kind(names_, position)) {
        case SFR_BYTE: out = {machine_.peek_direct(address), false}; return true;
        case SFR_BIT: out = {bit_of(address), true}; return true;
        case SFR_VECTOR: out = {address, false}; return true;
      }
    }
    // Looked up as typed, not in lower case. The result is the symbol's value, not what is stored
    // there; xdata[name] or code[name] reads the cell.
    if (std::optional<std::uint16_t> symbol = program_.symbol(word)) {
      out = {*symbol, false};
      return true;
    }
    return fail("'" + word + "' is not a register, SFR, label or EQU name of the program");
  }

  long bit_of(std::uint8_t bit) const {
    // Bits below 80h lie in RAM from byte 20h on: bit 0Ah is bit 2 of byte 21h. From 80h up the
    // byte address is the bit address with its low three bits cleared: 0D7h is bit 7 of 0D0h.
    std::uint8_t byte =
        bit < 0x80 ? machine_.s.iram[0x20 + (bit >> 3)] : machine_.peek_direct(static_cast<std::uint8_t>(bit & 0xF8));
    return (byte >> (bit & 7)) & 1;
  }

  bool memory_cell(const std::string& memory, long address, Value& out) {
    // Checked while the address is still a signed long, so a negative result such as xdata[0-1] is
    // refused here instead of becoming a huge index.
    if (address < 0 || address > 0xFFFF || (memory == "idata" && address > 0xFF))
      return fail(memory + "[" + std::to_string(address) + "] is outside its memory");
    auto at = static_cast<std::size_t>(address);
    // Addresses up to 0FFh are accepted on each chip; those past its RAM read as 0FFh, as with
    // @r0.
    if (memory == "idata") out = {at < machine_.ram_size() ? machine_.s.iram[at] : 0xFF, false};
    if (memory == "xdata") out = {machine_.s.xram[at], false};
    if (memory == "code") out = {machine_.code()[at], false};
    return true;
  }

  const std::string& text_;
  const sim::Machine& machine_;
  const DebugProgram& program_;
  const SfrTable& names_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

bool evaluate(const std::string& text, const sim::Machine& machine, const DebugProgram& program, Value* value,
              std::string* error) {
  Parser parser(text, machine, program);
  return parser.parse(value, error);
}

std::string format_value(const Value& value) {
  if (value.is_bit) return value.number ? "1" : "0";
  char text[48];
  // 165 is shown as "0xA5 (165)" and 4660 as "0x1234 (4660)". Negative values and those above
  // 0FFFFh appear in decimal only.
  long shown = value.number;
  if (shown >= 0 && shown <= 0xFF)
    std::snprintf(text, sizeof text, "0x%02lX (%ld)", shown, shown);
  else if (shown >= 0 && shown <= 0xFFFF)
    std::snprintf(text, sizeof text, "0x%04lX (%ld)", shown, shown);
  else
    std::snprintf(text, sizeof text, "%ld", shown);
  return text;
}

}  // namespace dap
