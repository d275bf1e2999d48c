#include "support/as31_oracle.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <strings.h>
#include <sstream>

#include "support/test_support.h"

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string as31_quotes(const std::string& line) {
  const bool data = line.find(".db") != std::string::npos || line.find(".DB") != std::string::npos;
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return out + line.substr(i);
    if (line[i] != '\'' && line[i] != '"') {
      out += line[i];
      continue;
    }
    const char quote = line[i];
    std::string text;
    std::size_t j = i + 1;
    for (; j < line.size(); ++j) {
      if (line[j] == quote && j + 1 < line.size() && line[j + 1] == quote) {
        text += quote;
        ++j;
      } else if (line[j] == quote) {
        break;
      } else {
        text += line[j];
      }
    }
    i = j;
    char number[16];
    if (quote == '\'' && text.size() == 1) {
      std::snprintf(number, sizeof number, "0x%02x", static_cast<unsigned char>(text[0]));
      out += number;
    } else if (quote == '\'' && text.size() == 2 && !data) {
      std::snprintf(number, sizeof number, "0x%02x%02x", static_cast<unsigned char>(text[0]),
                    static_cast<unsigned char>(text[1]));
      out += number;
    } else {
      out += '"';
      for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
  }
  return out;
}

std::string as31_source(const fs::path& rules, const std::string& work, const std::string& source) {
  std::vector<std::string> args = {"LC_ALL=C", "sed", "-E"};
  if (fs::exists(rules / "oracle.sed")) {
    args.push_back("-f");
    args.push_back((rules / "oracle.sed").string());
  }
  args.push_back("-f");
  args.push_back(std::string(KORVAX_TESTS_DIR) + "/port/as31_dialect.sed");
  args.push_back(source);
  const RunResult sed = run_program(work, "env", args);
  std::string translated = fs::exists(rules / "oracle.prelude") ? read_file((rules / "oracle.prelude").string()) : "";
  for (const std::string& line : lines_of(sed.output)) translated += as31_quotes(line) + "\n";
  return translated;
}

namespace {

std::string flattened_at(const fs::path& file, const fs::path& root, const std::vector<std::string>& args,
                         int depth, std::vector<fs::path>* used) {
  static const std::regex include(
      R"(^\s*(?:\$include\s*\(\s*([^)\s]+)\s*\)|#include\s*[<"]?([^>"\s]+)[>"]?|include\s+([^\s;]+)).*)",
      std::regex::icase);
  std::string text;
  for (const std::string& line : lines_of(read_file(file.string()))) {
    std::smatch match;
    if (depth > 16 || !std::regex_match(line, match, include)) {
      text += line + "\n";
      continue;
    }
    std::string name = match[1].str() + match[2].str() + match[3].str();
    std::replace(name.begin(), name.end(), '\\', '/');
    std::vector<fs::path> places = {file.parent_path() / name, root / name};
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "-I") places.push_back(root / args[i + 1] / name);
    // Names that differ only in case find the file, as on the systems the
    // sources come from.
    for (std::size_t i = 0, n = places.size(); i < n; ++i) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(places[i].parent_path(), error))
        if (strcasecmp(entry.path().filename().c_str(), places[i].filename().c_str()) == 0)
          places.push_back(entry.path());
    }
    const auto found = std::find_if(places.begin(), places.end(), [](const fs::path& p) { return fs::is_regular_file(p); });
    if (found == places.end()) {
      text += line + "\n";
      continue;
    }
    if (used) used->push_back(*found);
    text += flattened_at(*found, root, args, depth + 1, used);
  }
  return text;
}

}  // namespace

std::string flattened(const fs::path& file, const fs::path& root, const std::vector<std::string>& args,
                      std::vector<fs::path>* used) {
  return flattened_at(file, root, args, 0, used);
}
