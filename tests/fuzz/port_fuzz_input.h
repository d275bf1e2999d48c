// How a korvax-port fuzz input is run: its first byte picks the chip set,
// --short, --mark-unconverted and the derivative, read by the program's own
// command-line parser; the rest is the program, one file or several. Shared by the fuzz target and
// the replay of its findings, with the properties both check.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lexicon/text_helpers.h"
#include "port/converter.h"
#include "port/derivative_sfrs.h"
#include "port/port_options.h"

inline std::vector<std::string> port_fuzz_arguments(std::uint8_t choice, const std::string& input) {
  static const char* const chips[] = {"-8032", "-80535", "-80537", "-8031"};
  std::vector<std::string> args = {"korvax-port", chips[(choice >> 2) & 3]};
  if (choice & 1) args.push_back("--short");
  if (choice & 2) args.push_back("--mark-unconverted");
  const int derivative = (choice >> 4) % (DERIVATIVE_COUNT + 1);
  if (derivative < DERIVATIVE_COUNT) args.push_back(std::string("--derivative=") + derivative_name(derivative));
  args.push_back(input);
  return args;
}

// The first line of `text` that korvax would not read as one line, or 0:
// korvax reads TEXT_SIZE - 1 characters at a time with the newline (a
// carriage return before it is dropped, not counted).
inline std::size_t overlong_line(const std::string& text) {
  std::size_t start = 0;
  for (std::size_t number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    const bool has_newline = end != std::string::npos;
    if (!has_newline) end = text.size();
    std::size_t length = end - start;
    if (has_newline && length > 0 && text[end - 1] == '\r') --length;
    if (length + (has_newline ? 1 : 0) > TEXT_SIZE - 1) return number;
    start = end + 1;
  }
  return 0;
}

// The files of one input: the main file, then each further file after a 1Eh
// byte, its name on the line the byte starts (a byte no source holds).
inline std::map<std::string, std::string> port_fuzz_files(const std::string& source, std::string& main) {
  std::map<std::string, std::string> files;
  std::size_t end = source.find('\x1e');
  main = source.substr(0, end);
  while (end != std::string::npos) {
    const std::size_t start = end + 1;
    end = source.find('\x1e', start);
    const std::string part = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t name_end = part.find('\n');
    if (name_end == std::string::npos || name_end == 0) continue;
    files.emplace(part.substr(0, name_end), part.substr(name_end + 1));
  }
  return files;
}

// A whole program converted from memory into memory, as -d converts it.
inline Conversion port_fuzz_program(const std::string& main, const std::map<std::string, std::string>& files,
                                    PortOptions options) {
  options.follow_includes = true;
  return convert_program("in.a51", "in.asm", main, options, [&](const std::string& path, std::string& text) {
    const auto found = files.find(path);
    if (found == files.end()) return false;
    text = found->second;
    return true;
  });
}

// What is wrong with the conversion of one input, or "" when nothing is.
// Beyond running clean under the sanitizers: every text the program would
// write keeps within korvax's line length, and a complete conversion
// converts to itself again with no change and no note.
inline std::string port_fuzz_fault(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return "";
  std::vector<std::string> args = port_fuzz_arguments(data[0], "in.a51");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  PortCommand command;
  std::string message;
  if (parse_port_command(static_cast<int>(argv.size()), argv.data(), command, message) != PORT_OK)
    return "options refused: " + message;
  std::string source;
  const std::map<std::string, std::string> inputs =
      port_fuzz_files(std::string(reinterpret_cast<const char*>(data + 1), size - 1), source);
  const Conversion first = port_fuzz_program(source, inputs, command.options);
  const bool written = first.errors == 0 || (command.options.mark_unconverted && !first.text.empty());
  std::map<std::string, std::string> outputs;
  for (const ConvertedFile& file : first.files) {
    if (written && overlong_line(file.text))
      return "line " + std::to_string(overlong_line(file.text)) + " of " + file.output + " is longer than korvax reads";
    if (&file != &first.files[0]) outputs[file.output] = file.text;
  }
  if (first.errors != 0) return "";
  // The text is for the chip set the conversion chose ($MOD517 chooses the 80537's).
  PortOptions again_options = command.options;
  std::vector<std::string> chip_args = {"korvax-port", std::string("-") + first.chip_name, "in.a51"};
  std::vector<char*> chip_argv;
  for (std::string& arg : chip_args) chip_argv.push_back(arg.data());
  PortCommand chip_command;
  if (parse_port_command(static_cast<int>(chip_argv.size()), chip_argv.data(), chip_command, message) == PORT_OK) {
    again_options.chip = chip_command.options.chip;
    again_options.chip_name = chip_command.options.chip_name;
  }
  const Conversion again = port_fuzz_program(first.text, outputs, again_options);
  if (again.errors != 0) return "the converted text is refused when converted again";
  if (again.files.size() != first.files.size()) return "the converted program has other files when converted again";
  for (std::size_t k = 0; k < first.files.size(); ++k)
    if (again.files[k].text != first.files[k].text) return "the converted text changes when converted again";
  if (!again.findings.empty()) return "the converted text gets notes when converted again";
  return "";
}
