// Operands of the other dialects rewritten, token by token, into korvax's
// expression language: number forms, "$", LOW/HIGH without parentheses, bit
// forms, character constants and strings, renamed names, and the SFRs that
// the chosen chip set lacks. What has no faithful form is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lexicon/sfr_tables.h"
#include "port/source_scanner.h"

// One report line: a change made (note) or a line refused (error).
struct Finding {
  std::size_t line;  // 1-based input line
  bool error;
  std::string text;
  std::size_t file;  // which file of the program
};

// What the conversion of one program knows about its names.
struct NameBook {
  const SfrTable* chip = nullptr;  // korvax's names for the chosen chip
  const char* chip_name = "8032";
  int derivative = -1;                            // DERIVATIVE_NONE: every derivative whose address agrees
  std::map<std::string, std::string> renamed;     // lower-case name -> new name
  std::set<std::string> defined;                  // lower-case names the program defines
  std::set<std::string> code_labels;              // lower-case names defined as labels
  std::map<std::string, std::uint16_t> values;    // defined names whose value is a number
  std::set<std::string> words;                    // every name of the program, lower case
  std::map<std::string, std::size_t> defined_at;  // lower-case name -> index of its defining line
  std::map<std::string, std::vector<Token>> definition_tokens;  // the value text of a defined name
  // SFRs taken from the derivatives' table: lower-case name -> address and
  // the line of their first use.
  struct Borrowed {
    int address;
    std::size_t first_line;
    std::string derivatives;
  };
  std::map<std::string, Borrowed> borrowed;

  // `base`, or base_2, base_3 ... : a name the program does not use yet, now taken.
  std::string unique_name(const std::string& base);
  std::map<std::string, int> next_number;  // by lower-case base: where unique_name goes on
};

[[nodiscard]] std::string lower_case(const std::string& text);
// `word` written in the case of `like`: upper case when `like` has no lower-case letter.
[[nodiscard]] std::string in_case_of(const std::string& word, const std::string& like);
// A value as korvax writes hexadecimal: 05h, 0C4h, 1234h.
[[nodiscard]] std::string hex_text(unsigned value);
// The register and addressing words that no name may stand for (a, c, r0 ...).
[[nodiscard]] bool is_register_word(const std::string& lower);
// The operator words of the other dialects' expressions (mod, shl, and, le ...).
[[nodiscard]] bool is_operator_word(const std::string& lower);

enum NumberResult { NUMBER_KEPT, NUMBER_REWRITTEN, NUMBER_INVALID };
// A number token in korvax form, bit forms ("0C0h.4") made bit addresses.
// `value` is set unless the result is NUMBER_INVALID; `why` tells what changed.
NumberResult korvax_number(const std::string& text, std::string& out, std::string& why, std::uint16_t& value);

class OperandRewriter {
 public:
  OperandRewriter(NameBook& book, std::vector<Finding>& findings, std::size_t line)
      : here_number(line), book_(book), findings_(findings), line_(line) {}

  // The label "$" stands for: the statement's own, or made on first use.
  std::string here;
  bool here_made = false;
  std::size_t here_number;  // the line number a made label is named after

  // Each rewrites its tokens in place (blanks at the ends are kept) and
  // returns false when something is refused (an error is reported then).
  bool expression(std::vector<Token>& tokens);
  bool instruction_operand(std::vector<Token>& tokens);
  bool db_item(std::vector<Token>& tokens);
  // A byte's value of -256 to -1 written as low( ) of it (an 8-bit immediate or a DB item).
  bool byte_value(std::vector<Token>& tokens);
  bool wide_immediate = false;  // the instruction's immediate has 16 bits (MOV DPTR)

  void note(const std::string& text);
  void error(const std::string& text);

 private:
  bool term(const std::vector<Token>& in, std::size_t& i, std::vector<Token>& out);
  bool known(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, std::uint16_t& value) const;
  // Whether the line has a finding of `text` already (nullptr: an error).
  [[nodiscard]] bool reported(const std::string* text) const;
  bool single(const Token& token, const Token* next, std::vector<Token>& out);
  bool name(const Token& token, std::vector<Token>& out);
  bool character_constant(const Token& token, std::vector<Token>& out);
  bool borrowed_sfr(const std::string& lower, const std::string& written, int& address);

  NameBook& book_;
  std::vector<Finding>& findings_;
  std::size_t line_;
};

// Splits tokens at commas outside parentheses; each piece keeps its blanks.
std::vector<std::vector<Token>> split_items(const std::vector<Token>& tokens);
