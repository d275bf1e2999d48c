#include "port/value_evaluator.h"

#include <cstddef>

#include "port/operand_rewriter.h"

namespace {

// Binary operators by level, loosest first; the comparisons give 0FFFFh for
// true as the other assemblers do.
struct Operator {
  const char* word;
  int level;
  std::uint16_t (*apply)(std::uint16_t, std::uint16_t);
};

std::uint16_t u16(unsigned value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }
std::uint16_t truth(bool value) { return value ? 0xFFFF : 0; }

// clang-format off
const Operator operators[] = {
    {"or", 0, [](std::uint16_t a, std::uint16_t b) { return u16(a | b); }},
    {"|", 0, [](std::uint16_t a, std::uint16_t b) { return u16(a | b); }},
    {"xor", 0, [](std::uint16_t a, std::uint16_t b) { return u16(a ^ b); }},
    {"^", 0, [](std::uint16_t a, std::uint16_t b) { return u16(a ^ b); }},
    {"and", 1, [](std::uint16_t a, std::uint16_t b) { return u16(a & b); }},
    {"&", 1, [](std::uint16_t a, std::uint16_t b) { return u16(a & b); }},
    {"eq", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a == b); }},
    {"=", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a == b); }},
    {"==", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a == b); }},
    {"ne", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a != b); }},
    {"<>", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a != b); }},
    {"!=", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a != b); }},
    {"lt", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a < b); }},
    {"<", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a < b); }},
    {"le", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a <= b); }},
    {"<=", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a <= b); }},
    {"gt", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a > b); }},
    {">", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a > b); }},
    {"ge", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a >= b); }},
    {">=", 3, [](std::uint16_t a, std::uint16_t b) { return truth(a >= b); }},
    {"+", 4, [](std::uint16_t a, std::uint16_t b) { return u16(a + b); }},
    {"-", 4, [](std::uint16_t a, std::uint16_t b) { return u16(a - b); }},
    {"*", 5, [](std::uint16_t a, std::uint16_t b) { return u16(a * b); }},
    {"shl", 5, [](std::uint16_t a, std::uint16_t b) { return u16(b > 15 ? 0u : static_cast<unsigned>(a) << b); }},
    {"shr", 5, [](std::uint16_t a, std::uint16_t b) { return u16(b > 15 ? 0u : static_cast<unsigned>(a) >> b); }},
};
// clang-format on
constexpr int NOT_LEVEL = 2;
constexpr int TOP_LEVEL = 6;

class Evaluator {
 public:
  Evaluator(const std::vector<Token>& tokens, const NameValue& name_value, std::string& why)
      : name_value_(name_value), why_(why) {
    for (const Token& token : tokens) {
      if (token.kind == TOKEN_BLANK) continue;
      // Two-character comparisons arrive as two punctuation tokens.
      if (token.kind == TOKEN_PUNCT && !items_.empty() && items_.back().kind == TOKEN_PUNCT) {
        const std::string pair = items_.back().text + token.text;
        if (pair == "<>" || pair == "<=" || pair == ">=" || pair == "==" || pair == "!=") {
          items_.back().text = pair;
          continue;
        }
      }
      items_.push_back(token);
    }
  }

  bool run(std::uint16_t& value) {
    if (!level(0, value)) return false;
    return at_ == items_.size();
  }

 private:
  const Token* peek() const { return at_ < items_.size() ? &items_[at_] : nullptr; }
  std::string word_at() const { return peek() ? lower_case(peek()->text) : ""; }

  const Operator* binary(int wanted) const {
    const std::string word = word_at();
    if (word == "/" && wanted == 5) return &divide_;
    if ((word == "mod" || word == "%") && wanted == 5) return &modulo_;
    for (const Operator& op : operators)
      if (op.level == wanted && word == op.word) return &op;
    return nullptr;
  }

  bool level(int wanted, std::uint16_t& value) {
    if (wanted == TOP_LEVEL) return unary(value);
    if (wanted == NOT_LEVEL && word_at() == "not") {
      ++at_;
      if (!level(NOT_LEVEL, value)) return false;
      value = u16(~static_cast<unsigned>(value));
      return true;
    }
    if (!level(wanted + 1, value)) return false;
    while (const Operator* op = binary(wanted)) {
      ++at_;
      std::uint16_t right = 0;
      if (!level(wanted + 1, right)) return false;
      if ((op == &divide_ || op == &modulo_) && right == 0) {
        why_ = "a division by zero";
        return false;
      }
      value = op->apply(value, right);
    }
    return true;
  }

  bool unary(std::uint16_t& value) {
    const std::string word = word_at();
    if (word == "-" || word == "+" || word == "~" || word == "high" || word == "low") {
      ++at_;
      if (!unary(value)) return false;
      if (word == "-") value = u16(0u - value);
      if (word == "~") value = u16(~static_cast<unsigned>(value));
      if (word == "high") value = u16(value >> 8);
      if (word == "low") value = u16(value & 0xFFu);
      return true;
    }
    return primary(value);
  }

  bool primary(std::uint16_t& value) {
    const Token* token = peek();
    if (!token) return false;
    ++at_;
    switch (token->kind) {
      case TOKEN_NUMBER: {
        std::string out, why;
        return korvax_number(token->text, out, why, value) != NUMBER_INVALID;
      }
      case TOKEN_CHARS:
      case TOKEN_STRING:
        if (token->value.empty() || token->value.size() > 2) return false;
        value = static_cast<unsigned char>(token->value[0]);
        if (token->value.size() == 2) value = u16(value * 256u + static_cast<unsigned char>(token->value[1]));
        return true;
      case TOKEN_WORD:
        if (name_value_(lower_case(token->text), value)) return true;
        if (why_.empty()) why_ = token->text + " has no value known here";
        return false;
      case TOKEN_PUNCT:
        if (token->text == "(") {
          if (!level(0, value) || word_at() != ")") return false;
          ++at_;
          return true;
        }
        return false;
      case TOKEN_BLANK: return false;
    }
    return false;
  }

  static constexpr Operator divide_{"/", 5, [](std::uint16_t a, std::uint16_t b) { return u16(a / b); }};
  static constexpr Operator modulo_{"mod", 5, [](std::uint16_t a, std::uint16_t b) { return u16(a % b); }};

  const NameValue& name_value_;
  std::string& why_;
  std::vector<Token> items_;
  std::size_t at_ = 0;
};

}  // namespace

bool evaluate(const std::vector<Token>& tokens, const NameValue& name_value, std::uint16_t& value, std::string& why) {
  Evaluator evaluator(tokens, name_value, why);
  return evaluator.run(value);
}
