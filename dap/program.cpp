/*
 * Assembles one source in memory and turns the results into lookup tables between code addresses,
 * source lines and label names. load does the work and fills the tables; the const queries only
 * search them, so after a failed load they still answer from whatever tables an earlier one built.
 * Names from the error and map files go through absolute_path, because the queries compare paths
 * as plain strings and need one spelling per file.
 */
#include "dap/program.h"

#include <unistd.h>
#include <algorithm>
#include <filesystem>

#include "lsp/reports.h"

namespace dap {

namespace fs = std::filesystem;

// The normalizing is purely textual and needs no file on disk: "../inc/a.asm" against "/work/src"
// becomes "/work/inc/a.asm".
std::string absolute_path(const std::string& path, const std::string& folder) {
  fs::path full = fs::path(path).is_absolute() ? fs::path(path) : fs::path(folder) / path;
  return full.lexically_normal().string();
}

bool DebugProgram::load(const std::string& main_path, const std::vector<std::string>& options) {
  main_path_ = main_path;
  folder_ = fs::path(main_path).parent_path().string();
  diagnostics_.clear();
  failure_.clear();
  if (::access(main_path.c_str(), R_OK) != 0) {
    failure_ = "cannot read " + main_path;
    return false;
  }
  assembled_ = sim::assemble_program(fs::path(main_path).filename().string(), options, folder_);
  if (!assembled_.completed) {
    failure_ = "the assembly of " + main_path + " did not complete";
    return false;
  }
  // Collected before the fatal and status checks below, so that a failed assembly still delivers
  // its errors with their files and lines.
  for (const lsp::ErrorEntry& entry : lsp::parse_error_file(assembled_.error_file))
    diagnostics_.push_back({{absolute_path(entry.name, folder_), entry.line}, entry.text});
  if (assembled_.fatal) {
    failure_ = "the assembly of " + main_path + " ended early: " + lsp::fatal_message(assembled_.console);
    return false;
  }
  if (assembled_.status != 0) {
    failure_ = std::to_string(assembled_.status) + " error(s) in " + main_path + ": the program is not run";
    return false;
  }
  image_ = sim::CodeImage{};
  std::string error;
  if (!sim::read_intel_hex(assembled_.object_file, image_, error)) {
    failure_ = "the object file of " + main_path + ", " + error;
    return false;
  }
  by_address_.clear();
  by_line_.clear();
  files_.clear();
  for (const lsp::MapEntry& entry : lsp::parse_map_file(assembled_.map_file)) {
    SourceLine where{absolute_path(entry.name, folder_), entry.line};
    if (std::find(files_.begin(), files_.end(), where.path) == files_.end()) files_.push_back(where.path);
    // emplace keeps the entry that came first, here and in by_line_: later map entries for the
    // same address or the same line change nothing.
    by_address_.emplace(entry.address, where);
    by_line_[where.path].emplace(where.line, entry.address);
  }
  labels_.clear();
  // Only labels enter this table, so label_before never offers another kind of symbol; of several
  // labels at one address the first in symbol order stays.
  for (const sim::AssembledSymbol& symbol : assembled_.symbols)
    if (symbol.label && !labels_.count(symbol.value)) labels_.emplace(symbol.value, symbol.name);
  return true;
}

std::optional<SourceLine> DebugProgram::line_of(std::uint16_t address) const {
  auto found = by_address_.find(address);
  if (found == by_address_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::pair<std::uint32_t, std::uint16_t>> DebugProgram::resolve_line(const std::string& path,
                                                                                  std::uint32_t line) const {
  auto file = by_line_.find(path);
  if (file == by_line_.end()) return std::nullopt;
  auto at = file->second.lower_bound(line);
  if (at == file->second.end()) return std::nullopt;
  return std::make_pair(at->first, at->second);
}

std::vector<std::uint32_t> DebugProgram::lines_with_code(const std::string& path, std::uint32_t first,
                                                         std::uint32_t last) const {
  std::vector<std::uint32_t> lines;
  auto file = by_line_.find(path);
  if (file == by_line_.end()) return lines;
  for (auto at = file->second.lower_bound(first); at != file->second.end() && at->first <= last; ++at)
    lines.push_back(at->first);
  return lines;
}

std::vector<std::uint16_t> DebugProgram::instruction_addresses() const {
  std::vector<std::uint16_t> addresses;
  for (const auto& [address, where] : by_address_) addresses.push_back(address);
  return addresses;
}

std::optional<std::uint16_t> DebugProgram::symbol(const std::string& name) const {
  std::uint16_t value = 0;
  if (sim::symbol_value(assembled_, name, &value)) return value;
  return std::nullopt;
}

std::optional<std::pair<std::string, std::uint16_t>> DebugProgram::label_before(std::uint16_t address) const {
  // upper_bound finds the first label beyond the address, so the one before it is at or below:
  // with labels at 0100h and 0120h, address 0123h gives the second and distance 3. An address
  // below the first label has none.
  auto at = labels_.upper_bound(address);
  if (at == labels_.begin()) return std::nullopt;
  --at;
  return std::make_pair(at->second, static_cast<std::uint16_t>(address - at->first));
}

}  // namespace dap
