#include "port/operand_rewriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "lexicon/text_helpers.h"
#include "port/derivative_sfrs.h"
#include "port/value_evaluator.h"
#include "symbols/evaluator.h"

namespace {

// Words of operators korvax lacks; "+ - * /" and parentheses are all it has.
constexpr const char* refused_operator_words[] = {"and", "eq",  "ge", "gt",  "le",  "lt", "mod",
                                                  "ne",  "not", "or", "shl", "shr", "xor"};
constexpr char refused_operator_characters[] = "&|^~%<>=!\\";
// The other characters an operand may hold in korvax (the immediate and
// indirect marks, the complemented bit, and the dot of a bit).
constexpr char operand_characters[] = "+-*/()#@.";

constexpr const char* register_words[] = {"a", "ab", "c", "dptr", "pc", "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};

bool is_blank_token(const Token& token) { return token.kind == TOKEN_BLANK; }

bool is_punct(const Token& token, char c) { return token.kind == TOKEN_PUNCT && token.text[0] == c; }

bool listed(const char* const* begin, const char* const* end, const std::string& word) {
  for (const char* const* p = begin; p != end; ++p)
    if (word == *p) return true;
  return false;
}

Token make_token(TokenKind kind, const std::string& text) { return Token{kind, text, {}}; }

// A character that korvax keeps inside a double-quoted string: no quote, no
// backslash (its escape), and nothing its operand splitter or comment cut sees.
bool safe_in_string(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != ',' && c != ';'; }

bool plain_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int bit_address(unsigned byte, unsigned bit) {
  if (bit > 7) return -1;
  if (byte >= 0x20 && byte <= 0x2F) return static_cast<int>((byte - 0x20) * 8 + bit);
  if (byte >= 0x80 && byte <= 0xFF && byte % 8 == 0) return static_cast<int>(byte + bit);
  return -1;
}

bool all_of(const std::string& text, std::size_t from, const char* set) {
  if (from >= text.size()) return false;
  for (std::size_t i = from; i < text.size(); ++i)
    if (!std::strchr(set, text[i])) return false;
  return true;
}

}  // namespace

std::string lower_case(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = lower_ascii(c);
  return lower;
}

std::string in_case_of(const std::string& word, const std::string& like) {
  bool has_lower = false, has_upper = false;
  for (char c : like) {
    has_lower |= c >= 'a' && c <= 'z';
    has_upper |= c >= 'A' && c <= 'Z';
  }
  if (has_lower || !has_upper) return lower_case(word);
  std::string upper = word;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string hex_text(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[value % 16]);
    value /= 16;
  } while (value);
  if (text.size() < 2 || (text[0] >= 'A' && text[0] <= 'F')) text.insert(text.begin(), '0');
  return text + "h";
}

bool is_register_word(const std::string& lower) {
  return listed(std::begin(register_words), std::end(register_words), lower);
}

bool is_operator_word(const std::string& lower) {
  return listed(std::begin(refused_operator_words), std::end(refused_operator_words), lower);
}

std::string NameBook::unique_name(const std::string& base) {
  std::string name = base;
  // The search goes on from the number the last name of this base took.
  int& n = next_number[lower_case(base)];
  if (n < 2) n = 2;
  while (words.count(lower_case(name))) name = base + "_" + std::to_string(n++);
  words.insert(lower_case(name));
  return name;
}

NumberResult korvax_number(const std::string& text, std::string& out, std::string& why, std::uint16_t& value) {
  const std::size_t dot = text.find('.');
  const std::string number = text.substr(0, dot);
  const std::string lower = lower_case(number);
  out = number;
  const char last = lower.back();
  if (last != 'h' && lower.size() > 2 && lower.compare(0, 2, "0x") == 0) {
    std::string digits = number.substr(2);
    if (!digits.empty() && !(digits[0] >= '0' && digits[0] <= '9')) digits.insert(digits.begin(), '0');
    out = digits + (number[1] == 'X' ? "H" : "h");
  } else if (last != 'h' && lower.size() > 2 && lower.compare(0, 2, "0b") == 0 && all_of(lower, 2, "01")) {
    out = number.substr(2) + (number[1] == 'B' ? "B" : "b");
  } else if (last == 'q' && all_of(lower.substr(0, lower.size() - 1), 0, "01234567")) {
    out = number.substr(0, number.size() - 1) + (number.back() == 'Q' ? "O" : "o");
  }
  if (parse_number(out.c_str(), &value) != EVAL_OK) return NUMBER_INVALID;
  if (out != number) why = number + " written as " + out;
  if (dot == std::string::npos) return out == number ? NUMBER_KEPT : NUMBER_REWRITTEN;

  const std::string bit = text.substr(dot + 1);
  const int address = bit.size() == 1 ? bit_address(value, static_cast<unsigned>(bit[0] - '0')) : -1;
  if (address < 0) {
    why = text + " is no bit: " +
          (bit.size() == 1 && bit[0] <= '7' ? number + " is not bit-addressable" : "a byte has the bits 0 to 7");
    return NUMBER_INVALID;
  }
  value = static_cast<std::uint16_t>(address);
  out = hex_text(static_cast<unsigned>(address));
  why = text + " written as the bit address " + out;
  return NUMBER_REWRITTEN;
}

std::vector<std::vector<Token>> split_items(const std::vector<Token>& tokens) {
  std::vector<std::vector<Token>> items(1);
  int depth = 0;
  for (const Token& token : tokens) {
    if (is_punct(token, '(')) ++depth;
    if (is_punct(token, ')') && depth > 0) --depth;
    if (depth == 0 && is_punct(token, ',')) {
      items.emplace_back();
      continue;
    }
    items.back().push_back(token);
  }
  return items;
}

// The line's findings are the last ones so far: a line is converted whole
// before the next, so only they are searched.
bool OperandRewriter::reported(const std::string* text) const {
  for (auto finding = findings_.rbegin(); finding != findings_.rend() && finding->line == line_; ++finding)
    if (text ? finding->text == *text : finding->error) return true;
  return false;
}

void OperandRewriter::note(const std::string& text) {
  if (!reported(&text)) findings_.push_back({line_, false, text, 0});
}

void OperandRewriter::error(const std::string& text) {
  if (!reported(&text)) findings_.push_back({line_, true, text, 0});
}

namespace {

// The tokens split into the blanks before, an optional "#", the expression
// and the blanks after it.
struct Pieces {
  std::size_t begin, end;  // the expression: [begin, end)
  bool immediate;
};
Pieces pieces_of(const std::vector<Token>& tokens) {
  Pieces p{0, tokens.size(), false};
  while (p.begin < p.end && is_blank_token(tokens[p.begin])) ++p.begin;
  while (p.end > p.begin && is_blank_token(tokens[p.end - 1])) --p.end;
  if (p.begin < p.end && is_punct(tokens[p.begin], '#')) {
    p.immediate = true;
    ++p.begin;
  }
  return p;
}

}  // namespace

bool OperandRewriter::known(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                            std::uint16_t& value) const {
  std::string why;
  return evaluate(
      std::vector<Token>(tokens.begin() + static_cast<long>(begin), tokens.begin() + static_cast<long>(end)),
      [&](const std::string& lower, std::uint16_t& v) {
        const auto found = book_.values.find(lower);
        if (found == book_.values.end()) return false;
        v = found->second;
        return true;
      },
      value, why);
}

bool OperandRewriter::byte_value(std::vector<Token>& tokens) {
  const Pieces p = pieces_of(tokens);
  std::uint16_t value = 0;
  if (p.begin >= p.end || !known(tokens, p.begin, p.end, value) || value < 0xFF00) return true;
  // -256 to -1: the other assemblers take the byte, korvax 0 to 255 only.
  const std::string was = join_tokens(
      std::vector<Token>(tokens.begin() + static_cast<long>(p.begin), tokens.begin() + static_cast<long>(p.end)));
  std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<long>(p.begin));
  out.push_back(make_token(TOKEN_WORD, "low(" + was + ")"));
  out.insert(out.end(), tokens.begin() + static_cast<long>(p.end), tokens.end());
  tokens = std::move(out);
  note(was + " written as low(" + was + "): korvax takes a byte from 0 to 255 only, and this one is " +
       std::to_string(static_cast<int>(value) - 0x10000));
  return true;
}

bool OperandRewriter::expression(std::vector<Token>& tokens) {
  // Operators korvax lacks: the value computed where every term is known.
  const Pieces p = pieces_of(tokens);
  const bool foreign = std::any_of(
      tokens.begin() + static_cast<long>(p.begin), tokens.begin() + static_cast<long>(p.end), [](const Token& t) {
        return (t.kind == TOKEN_WORD && is_operator_word(lower_case(t.text))) ||
               (t.kind == TOKEN_PUNCT && std::strchr(refused_operator_characters, t.text[0]));
      });
  std::uint16_t value = 0;
  if (foreign && known(tokens, p.begin, p.end, value)) {
    const std::string was = join_tokens(
        std::vector<Token>(tokens.begin() + static_cast<long>(p.begin), tokens.begin() + static_cast<long>(p.end)));
    std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<long>(p.begin));
    out.push_back(make_token(TOKEN_NUMBER, hex_text(value)));
    out.insert(out.end(), tokens.begin() + static_cast<long>(p.end), tokens.end());
    tokens = std::move(out);
    note(was + " computed as " + hex_text(value) + ": korvax has no such operator");
    return true;
  }
  // Two terms written together ("','B", "x'a'") would run into one word once rewritten.
  const auto is_term = [](const Token& t) {
    return t.kind == TOKEN_WORD || t.kind == TOKEN_NUMBER || t.kind == TOKEN_STRING || t.kind == TOKEN_CHARS;
  };
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const std::string lower = lower_case(tokens[i].text);
    if (is_term(tokens[i]) && is_term(tokens[i + 1]) && lower != "low" && lower != "high") {
      error(tokens[i].text + tokens[i + 1].text + ": two terms with no operator between them");
      return false;
    }
  }
  std::vector<Token> out;
  bool ok = true;
  std::size_t i = 0;
  while (i < tokens.size()) {
    if (is_blank_token(tokens[i])) {
      out.push_back(tokens[i++]);
      continue;
    }
    ok &= term(tokens, i, out);
  }
  tokens = std::move(out);
  return ok;
}

// One token of an expression, or LOW/HIGH with the term it applies to; `i`
// moves past what was taken.
bool OperandRewriter::term(const std::vector<Token>& in, std::size_t& i, std::vector<Token>& out) {
  const Token& token = in[i];
  const std::string lower = lower_case(token.text);
  if (token.kind == TOKEN_WORD && (lower == "low" || lower == "high")) {
    std::size_t j = i + 1;
    while (j < in.size() && is_blank_token(in[j])) ++j;
    if (j < in.size() && is_punct(in[j], '(')) {  // already korvax's form
      out.push_back(token);
      ++i;
      return true;
    }
    if (j >= in.size()) {
      error(token.text + " without a value");
      i = j;
      return false;
    }
    // The operator binds to the one term that follows: LOW x+1 is low(x)+1.
    std::vector<Token> inner;
    bool ok = term(in, j, inner);
    note(token.text +
         join_tokens(std::vector<Token>(in.begin() + static_cast<long>(i) + 1, in.begin() + static_cast<long>(j))) +
         " written as " + token.text + "(" + join_tokens(inner) + ")");
    out.push_back(make_token(TOKEN_WORD, token.text));
    out.push_back(make_token(TOKEN_PUNCT, "("));
    out.insert(out.end(), inner.begin(), inner.end());
    out.push_back(make_token(TOKEN_PUNCT, ")"));
    i = j;
    return ok;
  }
  if (is_punct(token, '(')) {
    // A group: its inside is rewritten like any expression.
    int depth = 0;
    std::size_t j = i;
    std::vector<Token> inner;
    for (; j < in.size(); ++j) {
      if (is_punct(in[j], '(')) ++depth;
      if (is_punct(in[j], ')') && --depth == 0) break;
      if (j > i) inner.push_back(in[j]);
    }
    bool ok = expression(inner);
    out.push_back(token);
    out.insert(out.end(), inner.begin(), inner.end());
    if (j < in.size()) out.push_back(in[j]);
    i = j + 1;
    return ok;
  }
  const Token* next = i + 1 < in.size() ? &in[i + 1] : nullptr;
  ++i;
  return single(token, next, out);
}

bool OperandRewriter::single(const Token& token, const Token* next, std::vector<Token>& out) {
  switch (token.kind) {
    case TOKEN_NUMBER: {
      std::string text, why;
      std::uint16_t value = 0;
      const NumberResult result = korvax_number(token.text, text, why, value);
      if (result == NUMBER_INVALID) {
        error(why.empty() ? "number " + token.text + " is not understood" : why);
        out.push_back(token);
        return false;
      }
      if (result == NUMBER_REWRITTEN) note(why);
      out.push_back(make_token(TOKEN_NUMBER, text));
      return true;
    }
    case TOKEN_WORD: return name(token, out);
    case TOKEN_STRING:
    case TOKEN_CHARS: return character_constant(token, out);
    case TOKEN_PUNCT: break;
    case TOKEN_BLANK: out.push_back(token); return true;
  }
  const char c = token.text[0];
  if (c == '$') {
    // "$" touching a name, a number, a constant, a dot or another "$" would make one word of them.
    const auto joins = [](const Token& t) {
      return t.kind == TOKEN_WORD || t.kind == TOKEN_NUMBER || t.kind == TOKEN_STRING || t.kind == TOKEN_CHARS ||
             is_punct(t, '$') || is_punct(t, '.');
    };
    if (next && joins(*next)) {
      error("$" + next->text + " is no term of this dialect");
      out.push_back(token);
      return false;
    }
    if (!out.empty() && joins(out.back())) {
      error(out.back().text + "$ is no term of this dialect");
      out.push_back(token);
      return false;
    }
    if (here.empty()) {
      here = book_.unique_name("here_" + std::to_string(here_number));
      here_made = true;
    }
    note(std::string("$ written as ") + (here_made ? "the new label " : "the statement's label ") + here);
    out.push_back(make_token(TOKEN_WORD, here));
    return true;
  }
  if (c == '.' && !out.empty() && (out.back().kind == TOKEN_NUMBER || out.back().kind == TOKEN_WORD) && next &&
      (next->kind == TOKEN_NUMBER || next->kind == TOKEN_WORD)) {
    // Written out, the term and the dot would read as one bit form ("'00'.4" as 3030h.4).
    error(out.back().text + ". is no term of this dialect: write the bit's address");
    out.push_back(token);
    return false;
  }
  if (std::strchr(refused_operator_characters, c)) {
    error(std::string("operator ") + c + ": korvax has only + - * / and low( ) high( ); compute the value");
    out.push_back(token);
    return false;
  }
  if (!std::strchr(operand_characters, c)) {
    const auto byte = static_cast<unsigned char>(c);
    error((byte >= 0x20 && byte < 0x7F ? "the character " + token.text : "the byte " + hex_text(byte)) +
          " has no place in an operand");
    out.push_back(token);
    return false;
  }
  out.push_back(token);
  return true;
}

bool OperandRewriter::borrowed_sfr(const std::string& lower, const std::string& written, int& address) {
  auto known = book_.borrowed.find(lower);
  if (known != book_.borrowed.end()) {
    address = known->second.address;
    return true;
  }
  std::string where;
  address = NOT_ON_CHIP;
  // With no chip known, only a name that every derivative has is taken: one
  // that some lack is never guessed from the others.
  std::string having;
  int lacking = 0;
  for (int d = 0; d < DERIVATIVE_COUNT && book_.derivative == DERIVATIVE_NONE; ++d) {
    if (derivative_address(lower.c_str(), d) == NOT_ON_CHIP)
      ++lacking;
    else
      having += (having.empty() ? "" : ", ") + std::string(derivative_name(d));
  }
  if (lacking > 0 && lacking < DERIVATIVE_COUNT) {
    error(written + " is an SFR of only some derivatives (" + having +
          "): name the chip with --derivative or include its register file");
    return false;
  }
  for (int d = 0; d < DERIVATIVE_COUNT; ++d) {
    if (book_.derivative != DERIVATIVE_NONE && d != book_.derivative) continue;
    const int at = derivative_address(lower.c_str(), d);
    if (at == NOT_ON_CHIP) continue;
    if (address != NOT_ON_CHIP && at != address) {
      error(written + " lies at different addresses on the derivatives (" + where + " " +
            hex_text(static_cast<unsigned>(address)) + ", " + derivative_name(d) + " " +
            hex_text(static_cast<unsigned>(at)) + "): choose one with --derivative");
      address = NOT_ON_CHIP;
      return false;
    }
    address = at;
    where += where.empty() ? "" : ", ";
    where += derivative_name(d);
  }
  if (address == NOT_ON_CHIP) return false;
  book_.borrowed[lower] = {address, line_, where};
  return true;
}

bool OperandRewriter::name(const Token& token, std::vector<Token>& out) {
  const std::string lower = lower_case(token.text);
  out.push_back(token);
  if (is_register_word(lower)) return true;
  if (is_operator_word(lower)) {
    error("operator " + token.text + ": korvax has only + - * / and low( ) high( ); compute the value");
    return false;
  }
  auto renamed = book_.renamed.find(lower);
  if (renamed != book_.renamed.end()) {
    out.back().text = renamed->second;
    note(token.text + " written as " + renamed->second + ", the name it was renamed to");
    return true;
  }
  if (book_.defined.count(lower)) return true;
  std::uint8_t byte = 0;
  if (book_.chip->lookup_value(lower.c_str(), &byte) == 0) return true;
  int address = NOT_ON_CHIP;
  if (borrowed_sfr(lower, token.text, address)) return true;
  if (reported(nullptr)) return false;  // the clash is reported

  // name.n: a bit of a register or byte that the program or the table names.
  const std::size_t dot = lower.find('.');
  if (dot != std::string::npos) {
    const std::string base = lower.substr(0, dot);
    const std::string bit = lower.substr(dot + 1);
    int byte_address = -1;
    auto value = book_.values.find(base);
    if (value != book_.values.end()) {
      byte_address = value->second;
    } else if (book_.chip->lookup_value(base.c_str(), &byte) == 0) {
      byte_address = byte;
    } else if (borrowed_sfr(base, token.text.substr(0, dot), address)) {
      byte_address = address;
    }
    const int bit_at = byte_address >= 0 && bit.size() == 1 && bit[0] >= '0' && bit[0] <= '7'
                           ? bit_address(static_cast<unsigned>(byte_address), static_cast<unsigned>(bit[0] - '0'))
                           : -1;
    if (bit_at >= 0) {
      out.back() = make_token(TOKEN_NUMBER, hex_text(static_cast<unsigned>(bit_at)));
      note(token.text + " written as the bit address " + out.back().text);
      return true;
    }
    if (byte_address >= 0) {
      const bool bit_number = bit.size() == 1 && bit[0] >= '0' && bit[0] <= '7';
      error(token.text + " is no bit: " +
            (bit_number ? token.text.substr(0, dot) + " is not bit-addressable" : "a byte has the bits 0 to 7"));
      return false;
    }
  }
  error("unknown name " + token.text + ": not defined in this file, no SFR of the " + book_.chip_name +
        " set and not in the derivatives' table");
  return false;
}

bool OperandRewriter::character_constant(const Token& token, std::vector<Token>& out) {
  const std::string& value = token.value;
  if (value.size() == 1) {
    const auto c = static_cast<unsigned char>(value[0]);
    if (token.kind == TOKEN_CHARS && plain_character(c) && token.text.size() == 3) {
      out.push_back(token);
      return true;
    }
    out.push_back(make_token(TOKEN_NUMBER, hex_text(c)));
    note(token.text + " written as " + out.back().text + ": korvax does not read that character as a constant");
    return true;
  }
  if (value.size() == 2) {
    const unsigned word =
        static_cast<unsigned>(static_cast<unsigned char>(value[0])) * 256u + static_cast<unsigned char>(value[1]);
    out.push_back(make_token(TOKEN_NUMBER, hex_text(word)));
    note(token.text + " written as the number " + out.back().text);
    return true;
  }
  error(token.text + " is no value: only DB takes a string of " + std::to_string(value.size()) + " characters");
  out.push_back(token);
  return false;
}

bool OperandRewriter::instruction_operand(std::vector<Token>& tokens) {
  std::size_t first = 0;
  while (first < tokens.size() && is_blank_token(tokens[first])) ++first;
  if (first < tokens.size() && is_punct(tokens[first], '@')) {
    // Indirect forms take no blanks in korvax: "@ r0" is "@r0".
    std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<long>(first));
    std::size_t last = tokens.size();
    while (last > first && is_blank_token(tokens[last - 1])) --last;
    bool removed = false;
    std::string text;
    for (std::size_t i = first; i < last; ++i) {
      if (is_blank_token(tokens[i])) {
        removed = true;
        continue;
      }
      text += tokens[i].text;
    }
    const std::string lower = lower_case(text);
    static const char* const indirect[] = {"@r0", "@r1", "@dptr", "@a+dptr", "@a+pc", "@dptr+a", "@pc+a"};
    if (std::none_of(std::begin(indirect), std::end(indirect), [&](const char* form) { return lower == form; })) {
      // Joined, other text could turn into something else ("/ /" into a comment).
      error(text + " is no indirect operand: korvax has @R0, @R1, @DPTR, @A+DPTR and @A+PC");
      return false;
    }
    std::string rewritten = text;
    if (lower == "@dptr+a") rewritten = in_case_of("@a+dptr", text);
    if (lower == "@pc+a") rewritten = in_case_of("@a+pc", text);
    if (removed || rewritten != text)
      note(join_tokens(std::vector<Token>(tokens.begin() + static_cast<long>(first),
                                          tokens.begin() + static_cast<long>(last))) +
           " written as " + rewritten);
    out.push_back(make_token(TOKEN_WORD, rewritten));
    out.insert(out.end(), tokens.begin() + static_cast<long>(last), tokens.end());
    tokens = std::move(out);
    return true;
  }
  if (!expression(tokens)) return false;
  return wide_immediate || !pieces_of(tokens).immediate || byte_value(tokens);
}

bool OperandRewriter::db_item(std::vector<Token>& tokens) {
  std::size_t first = 0, last = tokens.size();
  while (first < last && is_blank_token(tokens[first])) ++first;
  while (last > first && is_blank_token(tokens[last - 1])) --last;
  const bool one_text = last == first + 1 && (tokens[first].kind == TOKEN_STRING || tokens[first].kind == TOKEN_CHARS);
  if (!one_text) return expression(tokens) && byte_value(tokens);
  const Token& text = tokens[first];
  if (text.kind == TOKEN_CHARS && text.value.size() == 1) {
    std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<long>(first));
    bool ok = character_constant(text, out);
    out.insert(out.end(), tokens.begin() + static_cast<long>(last), tokens.end());
    tokens = std::move(out);
    return ok;
  }
  // Runs of plain characters stay strings; every other character becomes a
  // byte of its own, since korvax would cut the string or read an escape.
  std::string items, run;
  bool split = false;
  auto flush = [&] {
    if (run.empty()) return;
    items += (items.empty() ? "\"" : ",\"") + run + "\"";
    run.clear();
  };
  for (char ch : text.value) {
    const auto c = static_cast<unsigned char>(ch);
    if (safe_in_string(c)) {
      run += ch;
      continue;
    }
    flush();
    items += (items.empty() ? "" : ",") + hex_text(c);
    split = true;
  }
  flush();
  if (items.empty()) items = "\"\"";
  if (split)
    note(text.text + " written as " + items + ": korvax reads a string only up to its first , ; \" or \\");
  else if (text.kind == TOKEN_CHARS)
    note(text.text + " written in double quotes");
  std::vector<Token> out(tokens.begin(), tokens.begin() + static_cast<long>(first));
  out.push_back(make_token(TOKEN_STRING, items));
  out.insert(out.end(), tokens.begin() + static_cast<long>(last), tokens.end());
  tokens = std::move(out);
  return true;
}
