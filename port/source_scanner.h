// The other assemblers' lines cut into tokens: words, numbers, quoted texts,
// single characters and runs of blanks, with the comment (";", "//" or "/* */")
// set apart. Joining the tokens' texts gives the code part back unchanged.
#pragma once
#include <string>
#include <vector>

enum TokenKind {
  TOKEN_BLANK,   // spaces, tabs, form feeds
  TOKEN_WORD,    // a name, also dotted: ".org", "acc.7", "?loop"
  TOKEN_NUMBER,  // begins with a digit; may end in a bit number: "0C0h.4"
  TOKEN_STRING,  // "text", with "" standing for one quote
  TOKEN_CHARS,   // 'text', with '' standing for one quote
  TOKEN_PUNCT,   // any other single character, "$" included
};

struct Token {
  TokenKind kind;
  std::string text;   // as written
  std::string value;  // the characters a quoted token holds, quotes undone
};

struct ScannedLine {
  std::vector<Token> code;
  // The comment in korvax form, ";" included, or empty. A ";" comment is kept
  // byte for byte; "//" and "/* */" comments are rewritten to one.
  std::string comment;
  bool comment_rewritten = false;  // a "//" or "/* */" comment was found
  bool only_comment = false;       // the whole line lies inside a block comment
  std::string error;               // set when a quoted text has no closing quote
};

// Cuts one line (without its line end). `in_block_comment` carries an open
// "/* */" comment from line to line.
ScannedLine scan_line(const std::string& line, bool& in_block_comment);

// The code part written back: the tokens' texts joined.
std::string join_tokens(const std::vector<Token>& tokens);

[[nodiscard]] bool is_word_start(char c);
[[nodiscard]] bool is_word_char(char c);
