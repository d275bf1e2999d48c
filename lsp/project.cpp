#include "lsp/project.h"

namespace lsp {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first character of the option's word, after its "-" or "/" signs.
char option_letter(const std::string& word) {
  for (char c : word)
    if (c != '-' && c != '/') return c;
  return '\0';
}

}  // namespace

std::vector<std::string> option_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool comment = false;
  for (char c : text) {
    if (c == '\n') comment = false;
    if (c == ';') comment = true;
    if (comment || is_blank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

Configuration configuration_from_words(const std::vector<std::string>& words) {
  Configuration configuration;
  for (const std::string& word : words) {
    if (word[0] != '-' && word[0] != '/') {
      if (configuration.main_file.empty())
        configuration.main_file = word;
      else
        configuration.ignored.push_back(word);
      continue;
    }
    char letter = option_letter(word);
    if (letter == '8' || letter == 'c' || letter == 'C')
      configuration.options.push_back(word);
    else
      configuration.ignored.push_back(word);
  }
  return configuration;
}

std::vector<std::string> words_from_settings(const Json& settings) {
  std::vector<std::string> words;
  if (!settings.is_object()) return words;
  auto options = settings.find("options");
  if (options != settings.end() && options->is_string()) words = option_words(options->get<std::string>());
  auto chip = settings.find("chip");
  if (chip != settings.end()) {
    if (chip->is_string() && !chip->get<std::string>().empty()) words.push_back("-" + chip->get<std::string>());
    if (chip->is_number_unsigned()) words.push_back("-" + std::to_string(chip->get<unsigned>()));
  }
  auto case_sensitive = settings.find("caseSensitive");
  if (case_sensitive != settings.end() && case_sensitive->is_boolean() && case_sensitive->get<bool>())
    words.push_back("-c");
  return words;
}

}  // namespace lsp
