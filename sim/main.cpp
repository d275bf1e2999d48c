// korvax-run: assembles a program in memory with korvax's own code (or reads
// an object file), runs it on the simulator until a stop condition, and
// reports how it ended through its exit status. What the UART sends goes to
// standard output, standard input feeds its receiver.
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "lexicon/sfr_tables.h"
#include "lsp/reports.h"
#include "sim/machine.h"
#include "sim/object_loader.h"
#include "sim/program_assembly.h"
#include "sim/run_options.h"
#include "sim/state_dump.h"
#include "sim/vcd_writer.h"

namespace {

// STOPPED also answers a request for help. NOT_MADE covers everything that keeps a run from being
// made and a result file that cannot be written. FAILED means the run began but hit the cycle
// limit or a fault in the program.
enum Status { STOPPED = 0, NOT_MADE = 1, FAILED = 2 };

constexpr std::size_t INPUT_CHUNK = 4096;

void say(const std::string& text) { std::fprintf(stderr, "korvax-run: %s\n", text.c_str()); }

// Only the tail of the name is folded, so `extension` must be given in lower case: "A.HEX" matches
// "hex". A dot before the last slash belongs to a folder, so "out.d/prog" has no extension.
bool has_extension(const std::string& name, const char* extension) {
  std::size_t dot = name.rfind('.');
  std::size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string tail = name.substr(dot + 1);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == extension;
}

// korvax adds ".asm" to a file name without a dot.
std::string source_name(const std::string& program) {
  // The dot is looked for after the last slash only: "v1.2/blink" becomes "v1.2/blink.asm", while
  // "blink.a51" stays as it is.
  std::size_t slash = program.rfind('/');
  std::string file = slash == std::string::npos ? program : program.substr(slash + 1);
  return file.find('.') == std::string::npos ? program + ".asm" : program;
}

bool read_whole_file(const std::string& name, std::string& text) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return true;
}

// Where each instruction came from, for the messages.
struct SourceLines {
  std::vector<lsp::MapEntry> entries;  // by address
  // Only an instruction's own address has a line: data bytes and code
  // that no record loaded have none.
  [[nodiscard]] std::string at(std::uint16_t address) const {
    // The entries are searched from the front and the first match wins. A linear search is enough,
    // since it runs only when a message about the end of the run is built.
    for (const lsp::MapEntry& entry : entries)
      if (entry.address == address) return " (" + entry.name + ":" + std::to_string(entry.line) + ")";
    return "";
  }
};

std::string hex_byte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

std::string where(const sim::Machine& machine, const SourceLines& lines) {
  char text[64];
  std::snprintf(text, sizeof text, "PC %04Xh", machine.s.pc);
  std::string place = text + lines.at(machine.s.pc);
  if (machine.s.interrupts.active) place += ", in an interrupt routine";
  return place;
}

// Standard input, read as the receiver asks for it; a terminal feeds nothing.
bool read_standard_input(sim::Machine& machine, void*) {
  std::uint8_t buffer[INPUT_CHUNK];
  // One read may give fewer bytes than the buffer holds, which is normal for a pipe. End of input
  // and a read error both return false and add nothing.
  ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got <= 0) return false;
  machine.add_uart_input(buffer, static_cast<std::size_t>(got));
  return true;
}

// The run's observer: the UART to standard output, the pins to the VCD file.
class Runner : public sim::Observer {
 public:
  std::unique_ptr<sim::VcdWriter> vcd;
  // `vcd` stays null when no VCD file was asked for, so the same observer serves both kinds of
  // run.
  void pins_changed(int port, std::uint8_t old_pins, std::uint8_t pins, std::uint64_t cycle) override {
    if (vcd) vcd->pins_changed(port, old_pins, pins, cycle);
  }
  void uart_sent(std::uint8_t byte, std::uint64_t) override { std::fputc(byte, stdout); }
  void retired(std::uint16_t, std::uint64_t cycle) override {
    if (vcd) vcd->sample_sfrs(cycle);
  }
};

// Gets the object text, loads it, resolves the options that need the program or the chip, and only
// then runs. The returns before the run all give NOT_MADE, so a bad option is reported before an
// instruction executes.
int run(const sim::RunOptions& options) {
  sim::CodeImage image;
  SourceLines lines;
  sim::AssembledProgram program;
  // These three extensions, in either case, are read as Intel HEX. Other names are taken as
  // assembler source.
  bool from_source = !has_extension(options.program, "obj") && !has_extension(options.program, "hex") &&
                     !has_extension(options.program, "ihx");
  std::string name = from_source ? source_name(options.program) : options.program;
  std::string object;
  if (from_source) {
    // Testing the file here gives a plain message before a child process is started for the
    // assembly.
    if (::access(name.c_str(), R_OK) != 0) {
      say("cannot read " + name);
      return NOT_MADE;
    }
    // The name goes in as it was typed, because korvax completes it itself. `name` serves the
    // access test and the messages.
    program = sim::assemble_program(options.program, options.assembler);
    if (!program.completed) {
      say("the assembly of " + name + " did not complete");
      return NOT_MADE;
    }
    // A fatal end counts as failure whatever its status. The error file is shown if it has text,
    // otherwise what the assembler printed.
    if (program.fatal || program.status != 0) {
      std::fputs(program.error_file.empty() ? program.console.c_str() : program.error_file.c_str(), stderr);
      say(name + (program.fatal ? ": the assembly ended early"
                                : ": " + std::to_string(program.status) + " error(s); the program is not run"));
      return NOT_MADE;
    }
    object = program.object_file;
    // For an object file the entries stay empty, and messages then give the PC without a source
    // line.
    lines.entries = lsp::parse_map_file(program.map_file);
  } else if (!read_whole_file(name, object)) {
    say("cannot read " + name);
    return NOT_MADE;
  }
  std::string error;
  if (!read_intel_hex(object, image, error)) {
    say((from_source ? "the object file of " + name : name) + ", " + error);
    return NOT_MADE;
  }

  sim::Machine machine(options.chip, options.crystal_hz);
  machine.load(image.bytes, image.loaded);
  std::vector<sim::PinEvent> events;
  for (const sim::PinSetting& pin : options.pins) {
    // A machine cycle takes 12 crystal periods: 0.0005 s at 12 MHz is 0.0005 * 12000000 / 12 =
    // cycle 500. Rounding keeps a product that lands just below a whole number from losing a
    // cycle.
    auto cycle = static_cast<std::uint64_t>(std::llround(pin.seconds * options.crystal_hz / 12.0));
    events.push_back({cycle, pin.port, pin.bit, pin.level});
  }
  machine.schedule_pins(std::move(events));
  // With a terminal as the source, a program that receives would hold up the run until somebody
  // typed a line.
  if (!::isatty(STDIN_FILENO)) machine.set_input_source(read_standard_input, nullptr);

  bool has_until = !options.until.empty();
  std::uint16_t until = 0;
  // An address is tried before a label, so text that reads as both is an address. With an object
  // file `program` holds no symbols, and only addresses work.
  if (has_until && !sim::parse_address(options.until, &until) && !sim::symbol_value(program, options.until, &until)) {
    say("--until " + options.until + " is neither an address nor a label of " + name);
    return NOT_MADE;
  }
  std::vector<sim::TracedSfr> traced;
  for (const std::string& sfr : options.vcd_sfrs) {
    std::uint8_t address = 0;
    // A lookup result of 0 means the name was found. Names with a value below 80h are refused
    // because the SFRs occupy 80h-FFh.
    if (sim::name_set(options.chip).lookup_value(sfr.c_str(), &address) != 0 || address < 0x80) {
      say("--vcd-sfr " + sfr + " is not an SFR of the chip");
      return NOT_MADE;
    }
    traced.push_back({sfr, address});
  }

  Runner runner;
  std::FILE* vcd_file = nullptr;
  if (!options.vcd.empty()) {
    vcd_file = std::fopen(options.vcd.c_str(), "w");
    if (!vcd_file) {
      say("cannot write " + options.vcd);
      return NOT_MADE;
    }
    runner.vcd = std::make_unique<sim::VcdWriter>(vcd_file, machine, traced);
    // Runner::retired does nothing but sample SFRs for the VCD file, so it is needed only when
    // some are traced.
    machine.observe_instructions(runner.vcd->traces_sfrs());
  }
  machine.set_observer(&runner);
  if (has_until) machine.set_breakpoint(until, true);

  std::uint64_t limit = options.limit_cycles ? options.limit_cycles : sim::DEFAULT_LIMIT_CYCLES;
  // The limit wins over a later stop. With a stop at 5000 and a limit of 1000 the target is 1000,
  // and the run ends as FAILED; with the stop at 500 it ends as STOPPED.
  std::uint64_t target = options.stop_cycles ? std::min(options.stop_cycles, limit) : limit;
  // If the PC already stands at the --until address, the stop condition holds before the first
  // instruction and nothing is executed.
  sim::Event event = has_until && machine.s.pc == until ? sim::Event::BREAKPOINT : machine.run(target);

  int status = STOPPED;
  switch (event) {
    case sim::Event::NONE:
      // NONE means the target was used up. Reaching the requested stop is a success; otherwise it
      // was the limit that ended the run.
      if (!(options.stop_cycles && machine.s.cycles >= options.stop_cycles)) {
        say("limit of " + std::to_string(limit) + " machine cycles reached before the stop condition, at " +
            where(machine, lines));
        status = FAILED;
      }
      break;
    case sim::Event::UNDEFINED_OPCODE:
      say("undefined opcode A5h at " + where(machine, lines));
      status = FAILED;
      break;
    case sim::Event::OUTSIDE_CODE:
      say("the program ran outside its code, at " + where(machine, lines));
      status = FAILED;
      break;
    case sim::Event::STACK_OVERFLOW:
      say("the stack ran past the internal RAM (SP " + hex_byte(machine.sfr(sim::SP)) + "), at " +
          where(machine, lines));
      status = FAILED;
      break;
    default:  // the --until address, a jump to itself, power-down
      break;
  }
  // The UART bytes may still sit in the stdio buffer. Flushing them first puts them ahead of a
  // dump when both go to one terminal.
  std::fflush(stdout);
  // The writer was given `vcd_file`, so it must finish before the file is closed. The result of
  // fclose matters because buffered data may fail to reach the disk only then.
  if (runner.vcd) runner.vcd->finish(machine.s.cycles);
  if (vcd_file && std::fclose(vcd_file) != 0) {
    say("cannot write " + options.vcd);
    status = NOT_MADE;
  }
  // The dump is written after a failed run too, when the state is of most use.
  if (options.dump) {
    std::string text = sim::dump_state(machine, options.dump_xram);
    std::FILE* out = options.dump_file.empty() ? stderr : std::fopen(options.dump_file.c_str(), "w");
    if (!out) {
      say("cannot write " + options.dump_file);
      return NOT_MADE;
    }
    std::fputs(text.c_str(), out);
    if (out != stderr) std::fclose(out);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  sim::RunOptions options;
  std::string error;
  // A wrong command line prints the usage to standard error with NOT_MADE, while a request for
  // help prints it to standard output and succeeds.
  if (argc < 2 || !sim::parse_run_options(argc - 1, argv + 1, options, error)) {
    if (!error.empty()) say(error);
    std::fputs(sim::RUN_USAGE, stderr);
    return NOT_MADE;
  }
  if (options.help) {
    std::fputs(sim::RUN_USAGE, stdout);
    return STOPPED;
  }
  return run(options);
}
