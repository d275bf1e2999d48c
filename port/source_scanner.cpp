/*
 * Cuts a line from left to right, choosing each token's kind by its first character and then
 * moving `end` as far as that kind reaches. Comment text is gathered on the side and merged into
 * one comment. The caller's block comment flag is the only state between lines, so the lines of a
 * file must be scanned in order with the same flag.
 */
#include "port/source_scanner.h"

#include <cctype>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Plain range tests do not depend on the locale and are defined for negative char values too.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A carriage return is no blank here and would become a punctuation token, so it must be gone
// before the scan.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// A quoted text from `at` (the opening quote). Returns the position after the
// closing quote, or npos when the line ends first.
std::size_t scan_quoted(const std::string& line, std::size_t at, std::string& value) {
  // For 'a''b' the quotes at 2 and 3 add one quote to `value`, and the one at 5 closes the text,
  // giving 6.
  const char quote = line[at];
  std::size_t i = at + 1;
  while (i < line.size()) {
    if (line[i] == quote) {
      if (i + 1 < line.size() && line[i + 1] == quote) {  // doubled: one quote
        value += quote;
        i += 2;
        continue;
      }
      return i + 1;
    }
    value += line[i++];
  }
  // Three quotes in a row end here as well: the last two count as a doubled quote, so none is left
  // to close the text.
  return std::string::npos;
}

// Takes the text without its comment mark. " a " and then " b" give "; a" and then "; a  b".
void add_comment(ScannedLine& scanned, std::string text) {
  while (!text.empty() && is_space(text.back())) text.pop_back();
  if (scanned.comment.empty()) {
    scanned.comment = ";" + text;
  } else {
    scanned.comment += ' ';
    scanned.comment += text;
  }
}

}  // namespace

bool is_word_start(char c) { return is_letter(c) || c == '_' || c == '?'; }
bool is_word_char(char c) { return is_word_start(c) || is_digit(c); }

ScannedLine scan_line(const std::string& line, bool& in_block_comment) {
  ScannedLine scanned;
  std::size_t i = 0;
  if (in_block_comment) {
    const std::size_t end = line.find("*/");
    scanned.comment_rewritten = true;
    if (end == std::string::npos) {
      add_comment(scanned, line);
      scanned.only_comment = true;
      return scanned;
    }
    add_comment(scanned, line.substr(0, end));
    in_block_comment = false;
    i = end + 2;
  }
  while (i < line.size()) {
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    // Comment marks count only where a token could begin; the ";" in 'a;b' has already been passed
    // with its quoted text.
    if (c == ';') {
      if (scanned.comment.empty()) {
        scanned.comment = line.substr(i);
      } else {
        // The merged comment already begins with ";", so only the text after this one is added.
        add_comment(scanned, line.substr(i + 1));
      }
      break;
    }
    if (c == '/' && next == '/') {
      add_comment(scanned, line.substr(i + 2));
      scanned.comment_rewritten = true;
      break;
    }
    if (c == '/' && next == '*') {
      scanned.comment_rewritten = true;
      const std::size_t end = line.find("*/", i + 2);
      if (end == std::string::npos) {
        add_comment(scanned, line.substr(i + 2));
        in_block_comment = true;
        break;
      }
      add_comment(scanned, line.substr(i + 2, end - i - 2));
      i = end + 2;
      continue;
    }
    Token token{TOKEN_PUNCT, std::string(1, c), {}};
    std::size_t end = i + 1;
    if (is_space(c)) {
      token.kind = TOKEN_BLANK;
      while (end < line.size() && is_space(line[end])) ++end;
    } else if (is_word_start(c) || (c == '.' && is_letter(next))) {
      token.kind = TOKEN_WORD;
      // Dots join names and bit numbers: "acc.7", "flags.3", ".org".
      while (end < line.size() &&
             (is_word_char(line[end]) || (line[end] == '.' && end + 1 < line.size() && is_word_char(line[end + 1]))))
        ++end;
    } else if (is_digit(c)) {
      // Letters are taken too, which keeps "0C4h" whole. A dot needs a digit after it: "12.x"
      // becomes "12" and ".x".
      token.kind = TOKEN_NUMBER;
      while (end < line.size() &&
             (is_word_char(line[end]) || (line[end] == '.' && end + 1 < line.size() && is_digit(line[end + 1]))))
        ++end;
    } else if (c == '"' || c == '\'') {
      token.kind = c == '"' ? TOKEN_STRING : TOKEN_CHARS;
      end = scan_quoted(line, i, token.value);
      if (end == std::string::npos) {
        scanned.error = std::string("the text in ") + (c == '"' ? "double" : "single") + " quotes has no closing quote";
        // The rest of the line becomes the token, since npos cannot serve as the next position.
        end = line.size();
      }
    }
    token.text = line.substr(i, end - i);
    scanned.code.push_back(std::move(token));
    i = end;
  }
  return scanned;
}

std::string join_tokens(const std::vector<Token>& tokens) {
  std::string text;
  for (const Token& token : tokens) text += token.text;
  return text;
}
