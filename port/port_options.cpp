#include "port/port_options.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "port/assembly_check.h"
#include "port/derivative_sfrs.h"
#include "port/operand_rewriter.h"

const char* const PORT_USAGE_TEXT =
    "usage: korvax-port [options] INPUT [OUTPUT]\n"
    "       korvax-port [options] INPUT -d FOLDER\n"
    "Converts an 8051 source of the common Intel-style dialect to korvax's language.\n"
    "The converted text goes to OUTPUT, or to standard output; every change and every\n"
    "refusal is reported on standard error as FILE:LINE: note|error: ...\n"
    "  -d FOLDER           convert the whole program, included files too, into FOLDER\n"
    "  -I DIR              look for included files in DIR too (repeatable)\n"
    "  -8031, -8032, -80535, -80537  the chip set korvax will assemble for (default 8032)\n"
    "  --derivative=NAME   take missing SFRs from one derivative: AT89S52, AT89S8253,\n"
    "                      DS89C4x0, P89V51, AT89C51RC, AT89S53, MPC82G516 or STC89\n"
    "                      (default: the register file's chip, else only SFRs all have)\n"
    "  --short             CALL and JMP short where the target is provably in reach\n"
    "  --mark-unconverted  write the output even with refused lines, each one marked\n"
    "  -h, --help          this text\n"
    "  --version           the version\n";

namespace {

namespace fs = std::filesystem;

struct ChipRow {
  const char* option;
  const SfrTable& (*table)();
  const char* name;
};

// clang-format off
const ChipRow chips[] = {
    {"-8031", sfr_table_8032, "8032"},
    {"-8032", sfr_table_8032, "8032"},
    {"-80535", sfr_table_80535, "80535"},
    {"-80537", sfr_table_80537, "80537"},
};
// clang-format on

// The one file in the folder of `path` whose name is path's but for case, or
// "" when there is none or more than one.
std::string same_but_case(const std::string& path) {
  const fs::path wanted(path);
  const std::string name = lower_case(wanted.filename().string());
  std::string found;
  std::error_code error;
  const fs::path folder = wanted.parent_path().empty() ? fs::path(".") : wanted.parent_path();
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error) || lower_case(entry.path().filename().string()) != name) continue;
    if (!found.empty()) return "";
    found = (wanted.parent_path() / entry.path().filename()).string();
  }
  return found;
}

bool read_whole_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream contents;
  contents << in.rdbuf();
  text = contents.str();
  return !in.bad();
}

// The address of a converted "org NUMBER" line, or -1.
long org_value(const std::string& line) {
  std::istringstream words(line.substr(0, line.find(';')));
  std::string word, value;
  words >> word;
  if (!word.empty() && word.back() == ':') words >> word;
  if (lower_case(word) != "org") return -1;
  words >> value;
  std::string out, why;
  std::uint16_t number = 0;
  if (value.empty() || korvax_number(value, out, why, number) == NUMBER_INVALID) return -1;
  return number;
}

// korvax run on the converted program in memory: each error it reports is
// given at the input line the faulty line comes from. Returns their count.
int check_by_assembling(const Conversion& conversion, const char* chip_name) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const ConvertedFile& file : conversion.files)
    files.emplace_back(file.output.empty() ? "converted.asm" : std::filesystem::path(file.output).filename().string(),
                       file.text);
  // Included files keep their folders: only the main file's name may be a path.
  for (std::size_t k = 1; k < files.size(); ++k) files[k].first = conversion.files[k].output;
  std::vector<AssemblyError> errors;
  long twice = -1;
  std::vector<PlacedLine> placed;
  if (!assemble_in_memory(files, std::string("-") + chip_name, errors, twice, placed)) {
    std::cerr << "korvax-port: the converted program could not be assembled in memory to check it\n";
    return 1;
  }
  // The converted file korvax names `name`, and the input line of its line `number`.
  auto source_of = [&](const std::string& name, std::size_t number, std::size_t& line) -> const ConvertedFile& {
    std::size_t k = 0;
    while (k < files.size() && files[k].first != name) ++k;
    const ConvertedFile& file = conversion.files[k < files.size() ? k : 0];
    line = number > 0 && number <= file.lines.size() && file.lines[number - 1] ? file.lines[number - 1] : 1;
    return file;
  };
  for (const AssemblyError& error : errors) {
    std::size_t line = 1;
    const ConvertedFile& file = source_of(error.file, error.line, line);
    std::cerr << file.source << ":" << line << ": error: korvax rejects the converted line " << error.line << ": "
              << error.text << "\n";
  }
  if (twice >= 0) {
    // The ORG run into: the highest one at or below the address.
    const ConvertedFile* at_file = &conversion.files[0];
    std::size_t at_line = 1;
    long best = -1;
    for (const ConvertedFile& file : conversion.files) {
      std::istringstream in(file.text);
      std::string line;
      for (std::size_t number = 0; std::getline(in, line); ++number) {
        const long value = org_value(line);
        if (value >= 0 && value <= twice && value > best && number < file.lines.size() && file.lines[number]) {
          best = value;
          at_file = &file;
          at_line = file.lines[number];
        }
      }
    }
    // The statement that runs into it: the last one placed below the ORG's
    // address and at or below the address written twice.
    const PlacedLine* reaching = nullptr;
    for (const PlacedLine& at : placed)
      if (at.address < best && at.address <= twice && (!reaching || at.address > reaching->address)) reaching = &at;
    std::string from = "the converted code before this ORG";
    if (reaching) {
      std::size_t line = 1;
      const ConvertedFile& file = source_of(reaching->file, reaching->line, line);
      from = "the code of " + (file.source == at_file->source ? "line " : file.source + ":") + std::to_string(line);
    }
    char address[8];
    std::snprintf(address, sizeof address, "%04lXh", twice);
    std::cerr << at_file->source << ":" << at_line << ": error: " << from << " runs into this ORG: " << address
              << " would be written twice, as the long forms of CALL and JMP take more room\n";
  }
  return static_cast<int>(errors.size()) + (twice >= 0 ? 1 : 0);
}

}  // namespace

int parse_port_command(int argc, char** argv, PortCommand& command, std::string& message) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool known = false;
    for (const ChipRow& chip : chips) {
      if (arg == chip.option) {
        command.options.chip = &chip.table();
        command.options.chip_name = chip.name;
        known = true;
      }
    }
    if (known) continue;
    if (arg == "-h" || arg == "--help") {
      command.help = true;
    } else if (arg == "--version") {
      command.version = true;
    } else if (arg == "--short") {
      command.options.short_branches = true;
    } else if ((arg == "-d" || arg == "-I") && i + 1 < argc) {
      if (arg == "-d")
        command.folder = argv[++i];
      else
        command.options.include_dirs.push_back(argv[++i]);
    } else if (arg == "--mark-unconverted") {
      command.options.mark_unconverted = true;
    } else if (arg.compare(0, 13, "--derivative=") == 0) {
      command.options.derivative = find_derivative(arg.c_str() + 13);
      if (command.options.derivative == DERIVATIVE_NONE) {
        message = "unknown derivative " + arg.substr(13) +
                  ": AT89S52, AT89S8253, DS89C4x0, P89V51, AT89C51RC, AT89S53, MPC82G516 or STC89";
        return PORT_USAGE;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      message = "unknown option " + arg;
      return PORT_USAGE;
    } else {
      files.push_back(arg);
    }
  }
  if (command.help || command.version) return PORT_OK;
  if (files.empty() || files.size() > 2) {
    message = files.empty() ? "no input file" : "more than one output file";
    return PORT_USAGE;
  }
  command.input = files[0];
  if (files.size() == 2) command.output = files[1];
  if (!command.folder.empty() && !command.output.empty()) {
    message = "an output file and an output folder: give one of them";
    return PORT_USAGE;
  }
  command.options.follow_includes = !command.folder.empty();
  return PORT_OK;
}

int run_port(int argc, char** argv) {
  PortCommand command;
  std::string message;
  if (parse_port_command(argc, argv, command, message) != PORT_OK) {
    std::cerr << "korvax-port: " << message << "\n" << PORT_USAGE_TEXT;
    return PORT_USAGE;
  }
  if (command.help) {
    std::cout << PORT_USAGE_TEXT;
    return PORT_OK;
  }
  if (command.version) {
    std::cout << "korvax-port 1.32\n";
    return PORT_OK;
  }
  std::string source;
  if (!read_whole_file(command.input, source)) {
    std::cerr << "korvax-port: cannot read " << command.input << "\n";
    return PORT_USAGE;
  }
  std::error_code same_error;
  if (!command.output.empty() && fs::exists(command.output) &&
      fs::equivalent(command.input, command.output, same_error)) {
    std::cerr << "korvax-port: " << command.output << " is the input itself; give another output file\n";
    return PORT_USAGE;
  }
  const fs::path input(command.input);
  const std::string main_output = command.folder.empty() ? command.output : input.stem().string() + ".asm";
  const Conversion conversion = convert_program(command.input, main_output, source, command.options,
                                                [](std::string& path, std::string& text) {
                                                  if (!fs::is_regular_file(path)) path = same_but_case(path);
                                                  return !path.empty() && read_whole_file(path, text);
                                                });
  for (const Finding& finding : conversion.findings)
    std::cerr << conversion.files[finding.file].source << ":" << finding.line << ": "
              << (finding.error ? "error: " : "note: ") << finding.text << "\n";
  int errors = conversion.errors;
  if (errors == 0) errors = check_by_assembling(conversion, conversion.chip_name);
  const bool write = errors == 0 || (command.options.mark_unconverted && !conversion.text.empty());
  if (errors)
    std::cerr << command.input << ": " << errors << " error(s): "
              << (write ? std::string("written with each refused line marked \"") + UNCONVERTED_MARK + "\""
                        : std::string("nothing written"))
              << "\n";
  if (!write) return PORT_REFUSED;
  if (command.output.empty() && command.folder.empty()) {
    std::cout << conversion.text << std::flush;
    return errors ? PORT_REFUSED : PORT_OK;
  }
  // Where each file goes; none may be one of the inputs.
  std::vector<std::pair<fs::path, const std::string*>> targets;
  for (const ConvertedFile& file : conversion.files)
    targets.emplace_back(command.folder.empty() ? fs::path(command.output) : fs::path(command.folder) / file.output,
                         &file.text);
  for (const auto& target : targets) {
    for (const ConvertedFile& file : conversion.files) {
      if (fs::exists(target.first) && fs::equivalent(file.source, target.first, same_error)) {
        std::cerr << "korvax-port: " << target.first.string() << " would be written over the input " << file.source
                  << "; give another output folder\n";
        return PORT_USAGE;
      }
    }
  }
  for (const auto& [path, text] : targets) {
    std::error_code made_error;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), made_error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *text;
    out.close();
    if (!out) {
      std::cerr << "korvax-port: cannot write " << path.string() << "\n";
      return PORT_USAGE;
    }
  }
  return errors ? PORT_REFUSED : PORT_OK;
}
