#include "lsp/assembly.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/memory_file_system.h"
#include "driver/options.h"
#include "driver/run.h"
#include "lexicon/sfr_tables.h"
#include "lsp/documents.h"
#include "lsp/protocol.h"
#include "lsp/reports.h"
#include "output/listing.h"
#include "passes/line_record.h"
#include "source/source_stack.h"
#include "symbols/evaluator.h"
#include "symbols/symbol_table.h"

namespace lsp {

namespace {

// The outputs the server reads; -l only makes the listing walk run, which
// writes the error file's entries and gives each record with its file and
// line (the listing's own text is not made; the records' bytes are what the
// object file would hold).
constexpr const char* OUTPUT_OPTIONS[] = {"-e", "-l"};
// The console's last bytes are enough for the lines of a fatal end.
constexpr std::size_t CONSOLE_TAIL = 4096;

// The report comes in sections, each its length and its kind first: the
// early one when the walk begins, with what the server can start on while
// the walk goes on, then the whole one. A byte on the pipe says each is
// written.
enum Section : std::uint32_t { EARLY_SECTION = 1, WHOLE_SECTION = 2 };

// ---- The child ----

// The source files the run has open, tracked at the file interface so that a
// fatal end that closed them all first (the re-open report) still tells
// which file and line it stopped at.
struct OpenedFiles {
  FileSystem inner{};
  std::vector<std::string> by_handle;
  std::vector<std::string> open;            // in opening order: the stack's levels
  std::vector<std::string> before_closing;  // `open` when the last run of closes began
  bool closing = false;
  std::vector<std::string> first_openings;  // every name read, once, in order
};

OpenedFiles opened;

int tracked_open(const char* name) {
  int handle = opened.inner.open_read(name);
  if (handle < 0) return handle;
  if (static_cast<std::size_t>(handle) >= opened.by_handle.size())
    opened.by_handle.resize(static_cast<std::size_t>(handle) + 1);
  opened.by_handle[static_cast<std::size_t>(handle)] = name;
  opened.open.emplace_back(name);
  opened.closing = false;
  bool seen = false;
  for (const std::string& earlier : opened.first_openings) seen = seen || earlier == name;
  if (!seen) opened.first_openings.emplace_back(name);
  return handle;
}

long tracked_read(int handle, char* buffer, std::size_t size) {
  opened.closing = false;
  return opened.inner.read(handle, buffer, size);
}

void tracked_rewind(int handle) {
  opened.closing = false;
  opened.inner.rewind(handle);
}

bool tracked_close(int handle) {
  if (!opened.closing) opened.before_closing = opened.open;
  opened.closing = true;
  if (static_cast<std::size_t>(handle) < opened.by_handle.size()) {
    const std::string& name = opened.by_handle[static_cast<std::size_t>(handle)];
    for (auto it = opened.open.end(); it != opened.open.begin();) {
      if (*--it == name) {
        opened.open.erase(it);
        break;
      }
    }
  }
  return opened.inner.close(handle);
}

// The listing file is only opened because -l makes the walk run; it gets no
// text, and a stream that goes nowhere stands for it.
ssize_t discard(void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); }

std::FILE* tracked_create(const char* name) {
  if (std::strcmp(name, listing_name) != 0) return opened.inner.create(name);
  static const cookie_io_functions_t discarding = {nullptr, discard, nullptr, nullptr};
  std::FILE* stream = fopencookie(nullptr, "w", discarding);
  if (stream) std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  return stream;
}

bool tracked_identify(const char* name, FileIdentity* identity) { return opened.inner.identify(name, identity); }

const FileSystem tracking_file_system = {tracked_open,  tracked_read,   tracked_rewind,
                                         tracked_close, tracked_create, tracked_identify};

// Each instruction's place and address as the walk reads them: what the map
// file says, without its text.
struct Placed {
  std::uint32_t name;  // the file, by its place in `names`
  std::uint32_t line;
  std::uint16_t address;
};
struct Placements {
  std::vector<std::string> names;  // of the files with records, in order of first use; a file's records come in runs
  std::size_t last = 0;            // the name of the last entry
  const char* last_file = nullptr;  // the file name the walk gave with the last record
  std::vector<Placed> entries;
  std::vector<int> image;  // the object file's byte at each address, -1 where none
  bool early_sent = false;
  std::uint64_t early_symbols = 0;  // the hash of the symbols the early section holds
};
Placements placements;

void send_early_section();

void place_record(const LineRecord& record, const char* file, std::uint32_t line) {
  // The walk's first record: the passes are done and the symbols final.
  if (!placements.early_sent) {
    placements.early_sent = true;
    send_early_section();
  }
  // The walk gives a file's name from where the file stands on the source
  // stack: a name at the same place as with the record before is that
  // file's still (another file at that place comes after a record of the
  // file that includes it), and is looked up only when it moves.
  std::vector<std::string>& names = placements.names;
  std::size_t& last = placements.last;
  if (names.empty() || file != placements.last_file) {
    placements.last_file = file;
    const char* name = file ? file : "";
    auto known = std::find(names.begin(), names.end(), name);
    if (known == names.end()) known = names.insert(names.end(), name);
    last = static_cast<std::size_t>(known - names.begin());
  }
  // Later records write over earlier ones, as in the object file, and wrap past FFFFh.
  std::uint16_t at = record.address;
  (void)for_each_object_byte(record, [&at](std::uint8_t byte) { placements.image[at++] = byte; });
  if (record.OpType != OPTYPE_CODE1 && record.OpType != OPTYPE_CODE2 && record.OpType != OPTYPE_CODE3) return;
  placements.entries.push_back({static_cast<std::uint32_t>(last), line, record.address});
}

MemoryFileSystem* child_files = nullptr;
int report_fd = -1;  // the memory file of the report
int done_fd = -1;    // the pipe that says it is written

std::string read_console() {
  std::fflush(stdout);
  std::string text;
  off_t size = ::lseek(STDOUT_FILENO, 0, SEEK_END);
  if (size <= 0) return text;
  off_t from = size > static_cast<off_t>(CONSOLE_TAIL) ? size - static_cast<off_t>(CONSOLE_TAIL) : 0;
  text.resize(static_cast<std::size_t>(size - from));
  if (::pread(STDOUT_FILENO, text.data(), text.size(), from) < 0) text.clear();
  return text;
}

const std::string& output_text(const char* name) {
  static const std::string none;
  const std::string* text = child_files->output(name);
  return text ? *text : none;
}

// The report is a flat record of numbers and length-prefixed texts, in the
// order the server reads them (both sides are the same program).
class ReportWriter {
 public:
  void number(std::uint32_t value) { bytes_.append(reinterpret_cast<const char*>(&value), sizeof value); }
  void raw(const void* data, std::size_t size) { bytes_.append(static_cast<const char*>(data), size); }
  void reserve(std::size_t size) { bytes_.reserve(size); }
  void text(std::string_view value) {
    number(static_cast<std::uint32_t>(value.size()));
    bytes_.append(value);
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Puts the section's length in front, writes it to the report's memory file
// and says so on the pipe with `said`.
void send_section(ReportWriter& section, char said) {
  std::string& bytes = section.bytes();
  auto length = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(bytes.data(), &length, sizeof length);
  if (write_all(report_fd, bytes)) (void)write_all(done_fd, std::string_view(&said, 1));
}

// A hash of the symbol tables as write_symbols writes them, to tell them unchanged.
std::uint64_t symbols_hash() {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  auto mix = [&hash](std::string_view bytes) {
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash = (hash ^ 0xFFu) * 1099511628211ull;
  };
  for (const SymbolTable* table : {&labels, &equates})
    for (const SymbolEntry* head : table->buckets)
      for (const SymbolEntry* entry = head; entry; entry = entry->next) {
        mix(entry->name());
        mix(table == &labels ? std::to_string(entry->value) : std::string(entry->text));
      }
  return hash;
}

void write_symbols(ReportWriter& report, const SymbolTable& table, bool holds_texts) {
  std::uint32_t count = 0;
  for (const SymbolEntry* head : table.buckets)
    for (const SymbolEntry* entry = head; entry; entry = entry->next) ++count;
  report.number(count);
  for (const SymbolEntry* head : table.buckets) {
    for (const SymbolEntry* entry = head; entry; entry = entry->next) {
      report.text(entry->name());
      if (holds_texts) {
        std::uint16_t value = 0;
        report.text(entry->text);
        bool known = evaluate_word(entry->text, &value) == EVAL_OK;
        report.number(known ? 1u : 0u);
        report.number(value);
      } else {
        report.number(entry->value);
      }
    }
  }
}

// The instructions with their bytes from the object file, each file named
// by its place in a list of names.
void write_instructions(ReportWriter& report, const Placements& placed, const std::vector<int>& image) {
  const std::vector<Placed>& entries = placed.entries;
  report.number(static_cast<std::uint32_t>(placed.names.size()));
  for (const std::string& name : placed.names) report.text(name);
  report.number(static_cast<std::uint32_t>(entries.size()));
  report.reserve(report.bytes().size() + entries.size() * (5 * sizeof(std::uint32_t) + CodeBytes::MAX) + image.size());
  // A statement's bytes end where the next one's begin, or where the image does.
  constexpr std::size_t MAX_SPAN = 256;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Placed& entry = entries[i];
    std::size_t limit = MAX_SPAN;
    if (i + 1 < entries.size() && entries[i + 1].address > entry.address)
      limit = std::min<std::size_t>(limit, entries[i + 1].address - entry.address);
    std::size_t span = 0;
    while (span < limit && entry.address + span < image.size() && image[entry.address + span] >= 0) ++span;
    std::size_t length = instruction_length(image, entry.address);
    const std::uint32_t head[] = {entry.name, entry.line, entry.address, static_cast<std::uint32_t>(span),
                                  static_cast<std::uint32_t>(length)};
    char bytes[CodeBytes::MAX];
    for (std::size_t at = 0; at < length; ++at) bytes[at] = static_cast<char>(image[(entry.address + at) & 0xFFFF]);
    report.raw(head, sizeof head);
    report.raw(bytes, length);
  }
}

// The object file's bytes as runs of addresses that hold one.
void write_image(ReportWriter& report, const std::vector<int>& image) {
  std::vector<std::pair<std::uint32_t, std::string>> runs;
  for (std::size_t at = 0; at < image.size();) {
    if (image[at] < 0) {
      ++at;
      continue;
    }
    std::string bytes;
    std::size_t start = at;
    for (; at < image.size() && image[at] >= 0; ++at) bytes += static_cast<char>(image[at]);
    runs.emplace_back(static_cast<std::uint32_t>(start), std::move(bytes));
  }
  report.number(static_cast<std::uint32_t>(runs.size()));
  for (const auto& [start, bytes] : runs) {
    report.number(start);
    report.text(bytes);
  }
}

int chip_of(const SfrTable* table) {
  if (table == &sfr_table_80535()) return 1;
  if (table == &sfr_table_80537()) return 2;
  return 0;
}

// Where the run stands: the innermost source file and its line, also after
// a report that closed every file before it ended the run.
std::optional<std::pair<std::string, std::uint32_t>> stopping_point() {
  if (!source_stack) return std::nullopt;
  if (source_stack->depth > 0)
    return std::make_pair(std::string(source_stack->current_name()),
                          static_cast<std::uint32_t>(source_stack->current_line()));
  if (opened.closing && !opened.before_closing.empty() &&
      opened.before_closing.size() <= static_cast<std::size_t>(source_stack->capacity)) {
    std::size_t level = opened.before_closing.size() - 1;
    return std::make_pair(opened.before_closing.back(), static_cast<std::uint32_t>(source_stack->line_counts[level]));
  }
  return std::nullopt;
}

// What the server can start on before the walk is done: the chip, the case
// of names, the files read and the symbols.
void send_early_section() {
  try {
    ReportWriter report;
    report.number(0);  // the length, filled in when sent
    report.number(EARLY_SECTION);
    report.number(static_cast<std::uint32_t>(chip_of(target_sfr_table)));
    report.number(case_sensitive != 0 ? 1u : 0u);
    report.number(static_cast<std::uint32_t>(opened.first_openings.size()));
    for (const std::string& name : opened.first_openings) report.text(name);
    write_symbols(report, labels, false);
    write_symbols(report, equates, true);
    placements.early_symbols = symbols_hash();
    send_section(report, static_cast<char>(EARLY_SECTION));
  } catch (...) {
  }
}

[[noreturn]] void send_report(int status, bool fatal) {
  try {
    for (std::FILE* stream : {listing_file, object_file, error_file, map_file})
      if (stream) std::fflush(stream);
    ReportWriter report;
    report.number(0);  // the length, filled in when sent
    report.number(WHOLE_SECTION);
    report.number(static_cast<std::uint32_t>(status));
    report.number(fatal ? 1u : 0u);
    report.number(static_cast<std::uint32_t>(chip_of(target_sfr_table)));
    report.number(case_sensitive != 0 ? 1u : 0u);
    report.text(read_console());
    report.text(output_text(error_name));
    report.number(static_cast<std::uint32_t>(opened.first_openings.size()));
    for (const std::string& name : opened.first_openings) report.text(name);
    auto stopped = fatal ? stopping_point() : std::nullopt;
    report.number(stopped ? 1u : 0u);
    report.text(stopped ? stopped->first : std::string());
    report.number(stopped ? stopped->second : 0u);
    write_instructions(report, placements, placements.image);
    write_image(report, placements.image);
    // The symbols again only when the early section does not hold them as they are.
    bool as_early = placements.early_sent && placements.early_symbols == symbols_hash();
    report.number(as_early ? 0u : 1u);
    if (!as_early) {
      write_symbols(report, labels, false);
      write_symbols(report, equates, true);
    }
    // The server reads the report as soon as it hears of it, not only once
    // this process has ended.
    send_section(report, static_cast<char>(WHOLE_SECTION));
  } catch (...) {
  }
  ::_exit(0);
}

// A fatal end of the run: the program-end hook never returns into the
// assembler; the child reports and ends here.
void end_of_fatal_run(int status) { send_report(status, true); }

std::string relative_to(const std::string& path, const std::string& folder) {
  return std::filesystem::path(path).lexically_relative(folder).string();
}

[[noreturn]] void run_child(const AssemblyInput& input, int report, int done) {
  // Told apart from the server in ps and top.
  (void)::prctl(PR_SET_NAME, "korvax-assembly");
  report_fd = report;
  done_fd = done;
  int nothing = ::open("/dev/null", O_RDONLY);
  if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
  int console = ::memfd_create("korvax-console", 0);
  if (console < 0) ::_exit(2);
  ::dup2(console, STDOUT_FILENO);

  const std::string folder = folder_of(input.main_path);
  if (::chdir(folder.c_str()) != 0) {
    // A buffer never saved may name a folder that does not exist; its
    // names still resolve against it.
  }
  static MemoryFileSystem files;
  child_files = &files;
  std::vector<std::string> arguments = assembly_arguments(input);
  // Every buffer under its absolute name and under the name relative to the
  // main file's folder, so that an #include finds it whichever way it is
  // written.
  // The texts are the server's, which this process never changes nor frees.
  auto shared = [](const std::string& text) {
    return std::shared_ptr<const std::string>(&text, [](const std::string*) {});
  };
  for (const auto& [path, text] : input.buffers) {
    files.add_file(path, shared(text));
    std::string relative = relative_to(path, folder);
    if (!relative.empty()) files.add_file(relative, shared(text));
  }
  auto main_buffer = input.buffers.find(input.main_path);
  if (main_buffer != input.buffers.end()) files.add_file(arguments[1], shared(main_buffer->second));
  files.read_disk_under(folder);
  files.install();
  opened.inner = file_system();
  install_file_system(&tracking_file_system);

  set_program_end_hook(end_of_fatal_run);
  set_listing_text_wanted(false);
  placements.image.assign(0x10000, -1);
  set_record_observer(place_record);
  std::vector<char*> argv;
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);
  int status = run_assembler(static_cast<int>(arguments.size()), argv.data());
  send_report(status, false);
}

// ---- The server's side ----

std::string resolve(const std::string& name, const std::string& main_argument, const AssemblyInput& input) {
  if (name == main_argument) return input.main_path;
  return normalize_path(name, folder_of(input.main_path));
}

// Reads the child's report in the order it was written; a report cut short
// throws, and the run counts as one that did not report.
class ReportReader {
 public:
  explicit ReportReader(std::string_view bytes) : rest_(bytes) {}
  std::uint32_t number() {
    std::uint32_t value = 0;
    take(sizeof value, &value);
    return value;
  }
  std::string_view text() {
    std::uint32_t size = number();
    if (size > rest_.size()) throw std::runtime_error("report cut short");
    std::string_view value = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return value;
  }

 private:
  void take(std::size_t size, void* to) {
    if (size > rest_.size()) throw std::runtime_error("report cut short");
    std::memcpy(to, rest_.data(), size);
    rest_.remove_prefix(size);
  }
  std::string_view rest_;
};

// The names of the run's files as the server's paths; few names, many
// lines: each name is resolved once.
class PathsOfNames {
 public:
  explicit PathsOfNames(const AssemblyInput& input) : input_(input), main_argument_(assembly_arguments(input)[1]) {}
  const std::string& operator()(std::string_view name) {
    auto found = resolved_.find(name);
    if (found == resolved_.end()) {
      std::string whole(name);
      found = resolved_.emplace(whole, resolve(whole, main_argument_, input_)).first;
    }
    return found->second;
  }

 private:
  const AssemblyInput& input_;
  const std::string main_argument_;
  std::map<std::string, std::string, std::less<>> resolved_;
};

void read_symbols(ReportReader& report, AssemblyResult& result) {
  std::uint32_t labels = report.number();
  for (; labels > 0; --labels) {
    Symbol symbol;
    symbol.name = std::string(report.text());
    symbol.value = static_cast<std::uint16_t>(report.number());
    result.symbols.push_back(std::move(symbol));
  }
  for (std::uint32_t equates = report.number(); equates > 0; --equates) {
    Symbol symbol;
    symbol.name = std::string(report.text());
    symbol.label = false;
    symbol.text = std::string(report.text());
    symbol.has_value = report.number() != 0;
    symbol.value = static_cast<std::uint16_t>(report.number());
    result.symbols.push_back(std::move(symbol));
  }
}

void fill_early(std::string_view bytes, const AssemblyInput& input, AssemblyResult& result) {
  PathsOfNames path_of(input);
  ReportReader report(bytes);
  (void)report.number();  // the length
  (void)report.number();  // the kind
  result.chip = static_cast<int>(report.number());
  result.case_sensitive = report.number() != 0;
  for (std::uint32_t count = report.number(); count > 0; --count) result.files.push_back(path_of(report.text()));
  read_symbols(report, result);
}

// `early_symbols`: those of the early section, for a whole one that says
// they are unchanged.
void fill_result(std::string_view bytes, const AssemblyInput& input, AssemblyResult& result,
                 std::vector<Symbol>&& early_symbols) {
  PathsOfNames path_of(input);
  ReportReader report(bytes);
  (void)report.number();  // the length
  (void)report.number();  // the kind
  result.status = static_cast<int>(report.number());
  result.fatal = report.number() != 0;
  result.chip = static_cast<int>(report.number());
  result.case_sensitive = report.number() != 0;
  result.console = std::string(report.text());
  std::string error_file(report.text());
  for (std::uint32_t count = report.number(); count > 0; --count) result.files.push_back(path_of(report.text()));

  for (ErrorEntry& entry : parse_error_file(error_file))
    result.messages.push_back({path_of(entry.name), entry.line, std::move(entry.text)});
  bool stopped = report.number() != 0;
  std::string_view stopped_name = report.text();
  std::uint32_t stopped_line = report.number();
  if (result.fatal) {
    Message message;
    message.text = fatal_message(result.console);
    message.path = stopped ? path_of(stopped_name) : input.main_path;
    message.line = stopped ? stopped_line : 0;
    if (message.line == 0) message.line = 1;
    result.messages.push_back(std::move(message));
  }

  auto paths = std::make_shared<std::vector<std::string>>();
  for (std::uint32_t count = report.number(); count > 0; --count) paths->push_back(path_of(report.text()));
  result.instruction_paths = paths;
  std::uint32_t instructions = report.number();
  result.instructions.reserve(instructions);
  for (; instructions > 0; --instructions) {
    std::uint32_t name = report.number();
    if (name >= paths->size()) throw std::runtime_error("report names no such file");
    Instruction instruction;
    instruction.path = (*paths)[name];
    instruction.line = report.number();
    instruction.address = static_cast<std::uint16_t>(report.number());
    instruction.span = report.number();
    for (char byte : report.text()) instruction.bytes.push_back(static_cast<std::uint8_t>(byte));
    result.instructions.push_back(instruction);
  }
  result.image.assign(0x10000, -1);
  for (std::uint32_t runs = report.number(); runs > 0; --runs) {
    std::uint32_t at = report.number();
    for (char byte : report.text()) result.image[at++ & 0xFFFF] = static_cast<unsigned char>(byte);
  }
  if (report.number() != 0)
    read_symbols(report, result);
  else
    result.symbols = std::move(early_symbols);
  result.completed = true;
}

}  // namespace

std::vector<std::string> assembly_arguments(const AssemblyInput& input) {
  std::string name = std::filesystem::path(input.main_path).filename().string();
  // korvax adds ".asm" to a name without a dot; a final dot keeps the name.
  if (name.find('.') == std::string::npos) name += '.';
  std::vector<std::string> words = {"korvax", name};
  for (const char* option : OUTPUT_OPTIONS) words.emplace_back(option);
  for (const std::string& option : input.options) words.push_back(option);
  return words;
}

AssemblyJob::~AssemblyJob() {
  abandon();
  reap(true);
}

bool AssemblyJob::start(AssemblyInput input) {
  abandon();
  reap(false);
  int report = ::memfd_create("korvax-report", MFD_CLOEXEC);
  if (report < 0) return false;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ::close(report);
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(ends[0]);
    run_child(input, report, ends[1]);
  }
  ::close(ends[1]);
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  fd_ = ends[0];
  report_fd_ = report;
  input_ = std::move(input);
  return true;
}

namespace {

// The report the child wrote into the memory file `fd`, mapped.
class MappedReport {
 public:
  explicit MappedReport(int fd) {
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) return;
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (at == MAP_FAILED) return;
    data_ = static_cast<const char*>(at);
    size_ = static_cast<std::size_t>(size);
  }
  MappedReport(const MappedReport&) = delete;
  MappedReport& operator=(const MappedReport&) = delete;
  ~MappedReport() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  // The section of `kind`, whole; none when the child did not write it all.
  [[nodiscard]] std::optional<std::string_view> section(std::uint32_t kind) const {
    std::size_t at = 0;
    std::uint32_t head[2];
    while (size_ - at >= sizeof head) {
      std::memcpy(head, data_ + at, sizeof head);
      if (head[0] < sizeof head || head[0] > size_ - at) return std::nullopt;
      if (head[1] == kind) return std::string_view(data_ + at, head[0]);
      at += head[0];
    }
    return std::nullopt;
  }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

JobState AssemblyJob::collect(AssemblyResult& result) {
  if (pid_ <= 0) return JobState::DONE;
  // A byte says a section of the report is written; the pipe's end without
  // the last one, that the child is gone.
  char word = 0;
  ssize_t got;
  while ((got = ::read(fd_, &word, 1)) < 0 && errno == EINTR) {
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return JobState::RUNNING;
  result = AssemblyResult();
  if (got == 1 && word == static_cast<char>(EARLY_SECTION)) {
    MappedReport report(report_fd_);
    std::optional<std::string_view> early = report.section(EARLY_SECTION);
    try {
      if (early) fill_early(*early, input_, result);
    } catch (const std::exception&) {
      early.reset();
    }
    if (early) {
      early_symbols_ = result.symbols;
      return JobState::EARLY;
    }
    result = AssemblyResult();
    return JobState::RUNNING;
  }
  ::close(fd_);
  fd_ = -1;
  {
    MappedReport report(report_fd_);
    std::optional<std::string_view> whole = report.section(WHOLE_SECTION);
    bool reported = got == 1 && whole;
    if (reported) {
      // The child has nothing more to say; its exit is waited for later.
      exited_.push_back(pid_);
    } else {
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
    reap(false);
    try {
      if (reported) {
        // Also an early section this job did not read holds the symbols.
        std::optional<std::string_view> early = report.section(EARLY_SECTION);
        if (early && early_symbols_.empty()) {
          AssemblyResult read;
          fill_early(*early, input_, read);
          early_symbols_ = std::move(read.symbols);
        }
        fill_result(*whole, input_, result, std::move(early_symbols_));
      }
    } catch (const std::exception&) {
      result = AssemblyResult();
    }
    early_symbols_.clear();
  }
  ::close(report_fd_);
  report_fd_ = -1;
  return JobState::DONE;
}

void AssemblyJob::reap(bool wait) {
  for (auto it = exited_.begin(); it != exited_.end();) {
    pid_t done;
    while ((done = ::waitpid(*it, nullptr, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    it = done == 0 ? it + 1 : exited_.erase(it);
  }
}

void AssemblyJob::abandon() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (fd_ >= 0) ::close(fd_);
  if (report_fd_ >= 0) ::close(report_fd_);
  pid_ = -1;
  fd_ = -1;
  report_fd_ = -1;
  early_symbols_.clear();
}

AssemblyResult assemble(const AssemblyInput& input) {
  AssemblyJob job;
  AssemblyResult result;
  if (!job.start(input)) return result;
  for (;;) {
    pollfd wait_for{job.fd(), POLLIN, 0};
    (void)::poll(&wait_for, 1, -1);
    if (job.collect(result) == JobState::DONE) return result;
  }
}

}  // namespace lsp
