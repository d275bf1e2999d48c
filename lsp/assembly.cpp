#include "lsp/assembly.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "driver/console.h"
#include "driver/file_system.h"
#include "driver/memory_file_system.h"
#include "driver/options.h"
#include "driver/run.h"
#include "lexicon/sfr_tables.h"
#include "lsp/documents.h"
#include "lsp/reports.h"
#include "source/source_stack.h"
#include "symbols/evaluator.h"
#include "symbols/symbol_table.h"

namespace lsp {

namespace {

using Json = nlohmann::json;

// The outputs the server reads; -l only makes the listing walk run, which
// writes the error file's entries and the map file.
constexpr const char* OUTPUT_OPTIONS[] = {"-e", "-l", "-m", "-o"};
// The console's last bytes are enough for the lines of a fatal end.
constexpr std::size_t CONSOLE_TAIL = 4096;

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

std::FILE* tracked_create(const char* name) { return opened.inner.create(name); }

bool tracked_identify(const char* name, FileIdentity* identity) { return opened.inner.identify(name, identity); }

const FileSystem tracking_file_system = {tracked_open,  tracked_read,   tracked_rewind,
                                         tracked_close, tracked_create, tracked_identify};

MemoryFileSystem* child_files = nullptr;
int report_fd = -1;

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

std::string output_text(const char* name) {
  const std::string* text = child_files->output(name);
  return text ? *text : std::string();
}

Json symbols_of(const SymbolTable& table, bool holds_texts) {
  Json list = Json::array();
  for (const SymbolEntry* head : table.buckets) {
    for (const SymbolEntry* entry = head; entry; entry = entry->next) {
      Json symbol = {{"name", entry->name()}};
      if (holds_texts) {
        std::uint16_t value = 0;
        symbol["text"] = entry->text;
        if (evaluate_word(entry->text, &value) == EVAL_OK) symbol["value"] = value;
      } else {
        symbol["value"] = entry->value;
      }
      list.push_back(std::move(symbol));
    }
  }
  return list;
}

int chip_of(const SfrTable* table) {
  if (table == &sfr_table_80535()) return 1;
  if (table == &sfr_table_80537()) return 2;
  return 0;
}

// Where the run stands: the innermost source file and its line, also after
// a report that closed every file before it ended the run.
Json stopping_point() {
  if (!source_stack) return nullptr;
  if (source_stack->depth > 0) return {{"name", source_stack->current_name()}, {"line", source_stack->current_line()}};
  if (opened.closing && !opened.before_closing.empty() &&
      opened.before_closing.size() <= static_cast<std::size_t>(source_stack->capacity)) {
    std::size_t level = opened.before_closing.size() - 1;
    return {{"name", opened.before_closing.back()}, {"line", source_stack->line_counts[level]}};
  }
  return nullptr;
}

[[noreturn]] void send_report(int status, bool fatal) {
  try {
    for (std::FILE* stream : {listing_file, object_file, error_file, map_file})
      if (stream) std::fflush(stream);
    // clang-format off
    Json report = {
        {"status", status},
        {"fatal", fatal},
        {"console", read_console()},
        {"error_file", output_text(error_name)},
        {"map_file", output_text(map_name)},
        {"object_file", output_text(object_name)},
        {"files", opened.first_openings},
        {"labels", symbols_of(labels, false)},
        {"equates", symbols_of(equates, true)},
        {"chip", chip_of(target_sfr_table)},
        {"case_sensitive", case_sensitive != 0},
        {"stopped_at", fatal ? stopping_point() : Json(nullptr)},
    };
    // clang-format on
    std::vector<std::uint8_t> bytes = Json::to_msgpack(report);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = ::write(report_fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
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

[[noreturn]] void run_child(const AssemblyInput& input, int fd) {
  report_fd = fd;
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
  for (const auto& [path, text] : input.buffers) {
    files.add_file(path, text);
    std::string relative = relative_to(path, folder);
    if (!relative.empty()) files.add_file(relative, text);
  }
  auto main_buffer = input.buffers.find(input.main_path);
  if (main_buffer != input.buffers.end()) files.add_file(arguments[1], main_buffer->second);
  files.read_disk_under(folder);
  files.install();
  opened.inner = file_system();
  install_file_system(&tracking_file_system);

  set_program_end_hook(end_of_fatal_run);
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

void fill_result(const Json& report, const AssemblyInput& input, AssemblyResult& result) {
  const std::string main_argument = assembly_arguments(input)[1];
  // Few names, many lines: each name is resolved once.
  std::map<std::string, std::string> resolved;
  auto path_of = [&](const std::string& name) -> const std::string& {
    auto found = resolved.find(name);
    if (found == resolved.end()) found = resolved.emplace(name, resolve(name, main_argument, input)).first;
    return found->second;
  };
  result.completed = true;
  result.status = report.value("status", 0);
  result.fatal = report.value("fatal", false);
  result.console = report.value("console", "");
  result.chip = report.value("chip", 0);
  result.case_sensitive = report.value("case_sensitive", false);
  for (const Json& name : report.value("files", Json::array()))
    result.files.push_back(path_of(name.get<std::string>()));

  for (ErrorEntry& entry : parse_error_file(report.value("error_file", "")))
    result.messages.push_back({path_of(entry.name), entry.line, std::move(entry.text)});
  if (result.fatal) {
    Message message;
    message.text = fatal_message(result.console);
    const Json& at = report["stopped_at"];
    if (at.is_object()) {
      message.path = path_of(at.value("name", ""));
      message.line = at.value("line", 0u);
    } else {
      message.path = input.main_path;
    }
    if (message.line == 0) message.line = 1;
    result.messages.push_back(std::move(message));
  }

  result.image = parse_hex(report.value("object_file", ""));
  for (MapEntry& entry : parse_map_file(report.value("map_file", ""))) {
    Instruction instruction{path_of(entry.name), entry.line, entry.address, instruction_bytes(result.image, entry.address),
                            0};
    result.instructions.push_back(std::move(instruction));
  }
  // A statement's bytes end where the next one's begin, or where the image does.
  constexpr std::size_t MAX_SPAN = 256;
  for (std::size_t i = 0; i < result.instructions.size(); ++i) {
    Instruction& instruction = result.instructions[i];
    std::size_t limit = MAX_SPAN;
    if (i + 1 < result.instructions.size() && result.instructions[i + 1].address > instruction.address)
      limit = std::min<std::size_t>(limit, result.instructions[i + 1].address - instruction.address);
    while (instruction.span < limit && instruction.address + instruction.span < result.image.size() &&
           result.image[instruction.address + instruction.span] >= 0)
      ++instruction.span;
  }

  for (const Json& label : report.value("labels", Json::array())) {
    Symbol symbol;
    symbol.name = label.value("name", "");
    symbol.value = label.value("value", std::uint16_t{0});
    result.symbols.push_back(std::move(symbol));
  }
  for (const Json& equate : report.value("equates", Json::array())) {
    Symbol symbol;
    symbol.name = equate.value("name", "");
    symbol.label = false;
    symbol.text = equate.value("text", "");
    symbol.has_value = equate.contains("value");
    symbol.value = equate.value("value", std::uint16_t{0});
    result.symbols.push_back(std::move(symbol));
  }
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

AssemblyJob::~AssemblyJob() { abandon(); }

bool AssemblyJob::start(AssemblyInput input) {
  abandon();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(ends[0]);
    run_child(input, ends[1]);
  }
  ::close(ends[1]);
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  fd_ = ends[0];
  report_.clear();
  input_ = std::move(input);
  return true;
}

bool AssemblyJob::collect(AssemblyResult& result) {
  if (pid_ <= 0) return true;
  char block[65536];
  for (;;) {
    ssize_t got = ::read(fd_, block, sizeof block);
    if (got > 0) {
      report_.append(block, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    break;  // the child closed its end
  }
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result = AssemblyResult();
  try {
    if (!report_.empty()) fill_result(Json::from_msgpack(report_), input_, result);
  } catch (const std::exception&) {
    result = AssemblyResult();
  }
  report_.clear();
  return true;
}

void AssemblyJob::abandon() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (fd_ >= 0) ::close(fd_);
  pid_ = -1;
  fd_ = -1;
  report_.clear();
}

AssemblyResult assemble(const AssemblyInput& input) {
  AssemblyJob job;
  AssemblyResult result;
  if (!job.start(input)) return result;
  for (;;) {
    pollfd wait_for{job.fd(), POLLIN, 0};
    (void)::poll(&wait_for, 1, -1);
    if (job.collect(result)) return result;
  }
}

}  // namespace lsp
