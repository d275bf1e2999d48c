// The program under debug: assembled in memory with korvax's own code, its
// code image, and the ties between addresses, source lines of every file and
// the names of labels and EQU names, from the records the map file is
// written from.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/object_loader.h"
#include "sim/program_assembly.h"

namespace dap {

struct SourceLine {
  std::string path;  // absolute, normalized
  std::uint32_t line = 0;
};

struct Diagnostic {
  SourceLine where;
  std::string text;  // as the error file has it
};

class DebugProgram {
 public:
  // Assembles `main_path` (absolute) with the option words in its folder.
  // False when it cannot be run: `diagnostics` then hold the errors with
  // their files and lines, or `failure` says why nothing was assembled.
  bool load(const std::string& main_path, const std::vector<std::string>& options);
  [[nodiscard]] const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] const sim::CodeImage& image() const { return image_; }
  [[nodiscard]] const std::string& main_path() const { return main_path_; }
  [[nodiscard]] const std::vector<std::string>& files() const { return files_; }

  // The source line of the instruction at `address`, if the map has one.
  [[nodiscard]] std::optional<SourceLine> line_of(std::uint16_t address) const;
  // The first instruction at `line` of `path`, or of the next line of that
  // file that has code: the line taken and its address.
  [[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint16_t>> resolve_line(const std::string& path,
                                                                                    std::uint32_t line) const;
  // The lines of `path` from `first` to `last` that have code.
  [[nodiscard]] std::vector<std::uint32_t> lines_with_code(const std::string& path, std::uint32_t first,
                                                           std::uint32_t last) const;
  // Every address the map gives, in ascending order.
  [[nodiscard]] std::vector<std::uint16_t> instruction_addresses() const;

  // A label's or EQU name's value under the program's case rule.
  [[nodiscard]] std::optional<std::uint16_t> symbol(const std::string& name) const;
  // The label at `address`, or the nearest one below it with the distance.
  [[nodiscard]] std::optional<std::pair<std::string, std::uint16_t>> label_before(std::uint16_t address) const;
  [[nodiscard]] const std::vector<sim::AssembledSymbol>& symbols() const { return assembled_.symbols; }
  [[nodiscard]] bool case_sensitive() const { return assembled_.case_sensitive; }

 private:
  std::string main_path_;
  std::string folder_;
  std::string failure_;
  std::vector<Diagnostic> diagnostics_;
  sim::AssembledProgram assembled_;
  sim::CodeImage image_;
  std::map<std::uint16_t, SourceLine> by_address_;
  std::map<std::string, std::map<std::uint32_t, std::uint16_t>> by_line_;  // path -> line -> first address
  std::map<std::uint16_t, std::string> labels_;                            // address -> first label there
  std::vector<std::string> files_;
};

// `path` made absolute against `folder` and normalized.
std::string absolute_path(const std::string& path, const std::string& folder);

}  // namespace dap
