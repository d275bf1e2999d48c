#include "lsp/server.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "driver/options.h"
#include "lsp/assembly.h"
#include "lsp/diagnostics.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "lsp/project.h"
#include "lsp/protocol.h"

namespace lsp {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A change is assembled at once when no assembly runs; the changes that come
// while one runs wait for its end and are then assembled together, so that
// while the user types each finished run is shown and the next one follows.
constexpr milliseconds DEBOUNCE{0};
// A child that has not reported by then is stopped (the timeout setting
// changes it): an include that never ends keeps it reading.
constexpr milliseconds ASSEMBLY_TIMEOUT{10000};
constexpr std::size_t READ_BLOCK = 64 * 1024;
constexpr int OUTPUT_PIPE_SIZE = 1 << 20;  // Linux's largest for a user by default

enum DiagnosticSeverity : int { SEVERITY_ERROR = 1, SEVERITY_WARNING = 2 };
enum MessageType : int { MESSAGE_ERROR = 1, MESSAGE_WARNING = 2 };
enum TextDocumentSyncKind : int { SYNC_INCREMENTAL = 2 };

std::optional<std::string> read_disk_file(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The characters of a line the assembler reads at once, its line end among them.
constexpr std::size_t READING_PIECE = 255;

// Lines as the editor counts them for each line the assembler counted: a
// line longer than the assembler's 255-character reading comes in pieces,
// and each piece counted as a line. Empty when the two counts agree.
std::vector<std::uint32_t> editor_lines_of_readings(const std::string& text) {
  constexpr std::size_t PIECE = READING_PIECE;
  // Calls `visit(pieces)` for each line: how many readings it takes.
  auto each_line = [&text](auto visit) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      bool newline = end != std::string::npos;
      if (!newline) end = text.size();
      std::size_t characters = end - at;
      if (newline && characters > 0 && text[end - 1] == '\r') --characters;  // CR LF reads as LF
      characters += newline ? 1 : 0;
      if (!visit(characters == 0 ? 0 : (characters + PIECE - 1) / PIECE)) return false;
      at = end + 1;
    }
    return true;
  };
  // Most texts have no such line: that is found out without a map.
  if (each_line([](std::size_t pieces) { return pieces <= 1; })) return {};
  std::vector<std::uint32_t> map;
  std::uint32_t editor_line = 0;
  each_line([&](std::size_t pieces) {
    for (std::size_t i = 0; i < pieces; ++i) map.push_back(editor_line);
    ++editor_line;
    return true;
  });
  return map;
}

std::uint32_t editor_line(const std::vector<std::uint32_t>& map, std::uint32_t reading_line) {
  if (reading_line == 0) return 0;
  if (map.empty() || reading_line > map.size()) return reading_line - 1;
  return map[reading_line - 1];
}

// A program: a main file, assembled with the buffers of every open file.
struct Unit {
  AssemblyResult result;
  bool has_result = false;
  std::set<std::string> published;  // paths whose diagnostics this unit sent last
  std::optional<Clock::time_point> due;
  std::uint64_t generation = 0;  // counts the changes that concern the unit
};

class Server {
 public:
  Server(int input_fd, int output_fd) : input_(input_fd), output_(output_fd) {}
  int run();

 private:
  // Messages
  void handle_frame(const Frame& frame);
  void handle_message(const Json& message);
  void handle_request(const Json& id, const std::string& method, const Json& params);
  void handle_notification(const std::string& method, const Json& params);
  void send(const Json& message);
  void log(int type, const std::string& text);

  Json initialize(const Json& params);
  // The result of a request; `text` instead holds it as JSON text for the
  // answers that grow with the document.
  Json answer(const std::string& method, const Json& params, bool& known, AnswerText& text);

  // Documents and programs
  void opened(const std::string& uri);
  void changed_path(const std::string& path, milliseconds delay);
  std::vector<std::string> mains_for(const std::string& path) const;
  void replan();
  void schedule(const std::string& main, milliseconds delay);
  void schedule_all(milliseconds delay);
  Configuration configuration() const;
  std::string project_path() const { return root_.empty() ? std::string() : root_ + "/" + PROJECT_FILE_NAME; }
  const Unit* unit_for(const std::string& path) const;
  Program program_for(const std::string& path, std::map<std::string, std::string>& disk) const;

  // The facts of an open document's lines, read once for each of its texts.
  const TextFacts* facts_of(const std::string& path) const;

  // Assemblies
  void start_due_assembly();
  void begin_findings(AssemblyResult early);
  void finish_assembly(AssemblyResult result);
  const std::string* job_text(const std::string& path);
  FactsSource job_facts_source();
  void give_up_assembly();
  void publish(const std::string& main, Unit& unit);
  void publish_path(const std::string& path);
  static void write_diagnostic(JsonWriter& out, const Message& message, const std::string* text,
                               const LineIndex* index, const std::string& suffix);
  bool setting_flag(const char* name) const;
  milliseconds assembly_timeout() const;
  std::optional<int> poll_timeout() const;

  int input_;
  int output_;
  MessageReader reader_;
  DocumentStore documents_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exit_ = false;
  int exit_status_ = 1;
  std::string root_;
  std::vector<std::string> initialization_words_;
  std::vector<std::string> settings_words_;
  Json initialization_options_ = Json::object();
  Json settings_ = Json::object();
  std::map<std::string, Unit> units_;  // by main file

  AssemblyJob job_;
  std::string job_main_;
  std::uint64_t job_generation_ = 0;
  Clock::time_point job_started_;
  std::map<std::string, std::shared_ptr<const TextFacts>> job_facts_;  // of the texts the job was given
  std::map<std::string, std::optional<std::string>> job_disk_;        // files the job's run read from the disk
  std::unique_ptr<FindingsInProgress> early_findings_;                // begun on the job's early result
  mutable std::map<std::string, std::pair<std::uint64_t, std::shared_ptr<const TextFacts>>> text_facts_;  // by path: revision, facts
  mutable std::map<std::string, KeptAnswers> kept_answers_;  // of the open documents, by path
};

int Server::run() {
  // A whole-file answer fits the pipe to the editor at once, so that the
  // server writes it in one go; a stream that is no pipe keeps its size.
  (void)::fcntl(output_, F_SETPIPE_SZ, OUTPUT_PIPE_SIZE);
  char block[READ_BLOCK];
  while (!exit_) {
    std::optional<int> timeout = poll_timeout();
    pollfd fds[2] = {{input_, POLLIN, 0}, {job_.fd(), POLLIN, 0}};
    int count = job_.running() ? 2 : 1;
    int ready = ::poll(fds, static_cast<nfds_t>(count), timeout.value_or(-1));
    if (ready < 0 && errno != EINTR) break;

    if (job_.running() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      AssemblyResult result;
      JobState state = job_.collect(result);
      if (state == JobState::EARLY) begin_findings(std::move(result));
      if (state == JobState::DONE) finish_assembly(std::move(result));
    }
    if (job_.running() && Clock::now() - job_started_ > assembly_timeout()) give_up_assembly();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = ::read(input_, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the client is gone
      reader_.feed(block, static_cast<std::size_t>(got));
      for (Frame frame = reader_.next(); frame.kind != FrameKind::NONE && !exit_; frame = reader_.next())
        handle_frame(frame);
    }
    if (!job_.running()) start_due_assembly();
  }
  job_.abandon();
  return exit_ ? exit_status_ : (shut_down_ ? 0 : 1);
}

std::optional<int> Server::poll_timeout() const {
  std::optional<Clock::time_point> next;
  if (job_.running())
    next = job_started_ + assembly_timeout();
  else
    for (const auto& [main, unit] : units_)
      if (unit.due && (!next || *unit.due < *next)) next = unit.due;
  if (!next) return std::nullopt;
  auto wait = std::chrono::duration_cast<milliseconds>(*next - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, std::min<long long>(wait + 1, 60000)));
}

void Server::send(const Json& message) { (void)write_all(output_, frame_message(message)); }

void Server::log(int type, const std::string& text) {
  send(notification("window/logMessage", {{"type", type}, {"message", text}}));
}

void Server::handle_frame(const Frame& frame) {
  if (frame.kind == FrameKind::BAD_HEADER) {
    std::fputs("korvax-lsp: dropped bytes without a Content-Length header\n", stderr);
    return;
  }
  if (frame.kind == FrameKind::TOO_LARGE) {
    send(error_response(nullptr, INVALID_REQUEST, "message too large"));
    return;
  }
  Json message = Json::parse(frame.body, nullptr, false);
  if (message.is_discarded()) {
    send(error_response(nullptr, PARSE_ERROR, "parse error"));
    return;
  }
  handle_message(message);
}

void Server::handle_message(const Json& message) {
  if (!message.is_object()) {
    send(error_response(nullptr, INVALID_REQUEST, "a message is a JSON object"));
    return;
  }
  auto id = message.find("id");
  bool has_id = id != message.end();
  bool valid_id = has_id && (id->is_string() || id->is_number_integer() || id->is_number_unsigned());
  auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of ours (the server sends none) or garbage.
    if (!message.contains("result") && !message.contains("error"))
      send(error_response(valid_id ? *id : Json(nullptr), INVALID_REQUEST, "no method"));
    return;
  }
  bool valid = method->is_string() && message.value("jsonrpc", "") == "2.0" && (!has_id || valid_id);
  // Clients send the void params of shutdown and exit as null, or leave them out.
  Json params = message.value("params", Json::object());
  if (params.is_null()) params = Json::object();
  if (!params.is_object() && !params.is_array()) valid = false;
  if (!valid) {
    if (has_id) send(error_response(valid_id ? *id : Json(nullptr), INVALID_REQUEST, "invalid request"));
    return;
  }
  try {
    if (has_id)
      handle_request(*id, method->get<std::string>(), params);
    else
      handle_notification(method->get<std::string>(), params);
  } catch (const Json::exception& error) {
    if (has_id) send(error_response(*id, INVALID_PARAMS, std::string("invalid params: ") + error.what()));
  }
}

void Server::handle_request(const Json& id, const std::string& method, const Json& params) {
  if (shut_down_) {
    send(error_response(id, INVALID_REQUEST, "the server is shut down"));
    return;
  }
  if (method == "initialize") {
    if (initialized_) {
      send(error_response(id, INVALID_REQUEST, "initialize was already received"));
      return;
    }
    send(response(id, initialize(params)));
    return;
  }
  if (!initialized_) {
    send(error_response(id, SERVER_NOT_INITIALIZED, "initialize first"));
    return;
  }
  if (method == "shutdown") {
    shut_down_ = true;
    early_findings_.reset();
    job_.abandon();
    send(response(id, nullptr));
    return;
  }
  bool known = true;
  Json result;
  AnswerText text;
  try {
    result = answer(method, params, known, text);
  } catch (const RequestError& error) {
    send(error_response(id, error.code, error.what()));
    return;
  }
  if (!known)
    send(error_response(id, METHOD_NOT_FOUND, "unknown method " + method));
  else if (text)
    (void)write_response(output_, id, *text);
  else
    send(response(id, result));
}

Json Server::initialize(const Json& params) {
  initialized_ = true;
  if (params.contains("rootUri") && params["rootUri"].is_string())
    root_ = uri_to_path(params["rootUri"].get<std::string>()).value_or("");
  if (root_.empty() && params.contains("rootPath") && params["rootPath"].is_string())
    root_ = normalize_path(params["rootPath"].get<std::string>(), "/");
  if (params.contains("initializationOptions")) {
    initialization_words_ = words_from_settings(params["initializationOptions"]);
    if (params["initializationOptions"].is_object()) initialization_options_ = params["initializationOptions"];
  }
  // clang-format off
  Json capabilities = {
      {"textDocumentSync", {{"openClose", true}, {"change", SYNC_INCREMENTAL}, {"save", {{"includeText", false}}}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentHighlightProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"completionProvider", {{"triggerCharacters", {"#", " ", ","}}}},
      {"signatureHelpProvider", {{"triggerCharacters", {" ", ","}}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"documentFormattingProvider", true},
      {"documentRangeFormattingProvider", true},
      {"inlayHintProvider", true},
      {"codeLensProvider", {{"resolveProvider", false}}},
      {"semanticTokensProvider", {{"legend", semantic_token_legend()}, {"full", true}}},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
  };
  // clang-format on
  return {{"capabilities", capabilities}, {"serverInfo", {{"name", "korvax-lsp"}, {"version", PROGRAM_VERSION}}}};
}

void Server::handle_notification(const std::string& method, const Json& params) {
  if (method == "exit") {
    exit_ = true;
    exit_status_ = shut_down_ ? 0 : 1;
    return;
  }
  if (!initialized_ || shut_down_) return;
  if (method == "textDocument/didOpen") {
    const Json& item = params.at("textDocument");
    std::string uri = item.at("uri").get<std::string>();
    documents_.open(uri, item.at("text").get<std::string>(), item.value("version", 0LL));
    opened(uri);
  } else if (method == "textDocument/didChange") {
    const Json& item = params.at("textDocument");
    std::string uri = item.at("uri").get<std::string>();
    std::string error;
    if (!documents_.change(uri, params.at("contentChanges"), item.value("version", 0LL), &error)) {
      // The editor's text and the server's differ from now on: said loudly,
      // and the document keeps its last good text until the editor sends it whole.
      std::string text = "korvax-lsp: a change of " + uri + " was refused: " + error;
      send(notification("window/showMessage", {{"type", MESSAGE_ERROR}, {"message", text}}));
      return;
    }
    changed_path(documents_.find(uri)->path, DEBOUNCE);
  } else if (method == "textDocument/didSave") {
    const Document* document = documents_.find(params.at("textDocument").at("uri").get<std::string>());
    if (document) changed_path(document->path, milliseconds(0));
  } else if (method == "textDocument/didClose") {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const Document* document = documents_.find(uri);
    std::string path = document ? document->path : std::string();
    documents_.close(uri);
    text_facts_.erase(path);
    kept_answers_.erase(path);
    if (!path.empty()) changed_path(path, milliseconds(0));
    replan();
  } else if (method == "workspace/didChangeConfiguration") {
    const Json& settings = params.contains("settings") ? params["settings"] : Json(nullptr);
    const Json& ours = settings.is_object() && settings.contains("korvax") ? settings["korvax"] : settings;
    settings_words_ = words_from_settings(ours);
    settings_ = ours.is_object() ? ours : Json::object();
    schedule_all(milliseconds(0));
  } else if (method == "workspace/didChangeWatchedFiles") {
    // A file changed on disk: the programs that read it, or every one when
    // a change names none the server knows.
    bool any = false;
    for (const Json& change : params.value("changes", Json::array())) {
      if (!change.is_object() || !change.contains("uri") || !change["uri"].is_string()) continue;
      std::optional<std::string> path = uri_to_path(change["uri"].get<std::string>());
      if (!path || documents_.find_path(*path)) continue;  // the buffer wins over the disk
      any = true;
      changed_path(*path, milliseconds(0));
    }
    if (!any && params.value("changes", Json::array()).empty()) schedule_all(milliseconds(0));
  }
}

void Server::opened(const std::string& uri) {
  const Document* document = documents_.find(uri);
  if (!document || document->path.empty()) return;
  replan();
  changed_path(document->path, milliseconds(0));
}

void Server::changed_path(const std::string& path, milliseconds delay) {
  if (path.empty()) return;
  if (path == project_path()) {
    schedule_all(delay);
    return;
  }
  for (const std::string& main : mains_for(path)) schedule(main, delay);
  for (auto& [main, unit] : units_)
    if (main != path && unit.has_result &&
        std::find(unit.result.files.begin(), unit.result.files.end(), path) != unit.result.files.end())
      schedule(main, delay);
}

// The programs a file belongs to: those whose last assembly read it, else the
// project's main file until its assembly shows otherwise, else the file alone.
std::vector<std::string> Server::mains_for(const std::string& path) const {
  std::vector<std::string> mains;
  for (const auto& [main, unit] : units_) {
    if (main == path || !unit.has_result) continue;
    if (std::find(unit.result.files.begin(), unit.result.files.end(), path) != unit.result.files.end())
      mains.push_back(main);
  }
  if (!mains.empty()) return mains;
  Configuration config = configuration();
  if (!config.main_file.empty() && !root_.empty()) {
    std::string project_main = normalize_path(config.main_file, root_);
    auto unit = units_.find(project_main);
    if (project_main != path && (unit == units_.end() || !unit->second.has_result)) return {project_main};
  }
  return {path};
}

// Keeps a unit for every program an open document belongs to and drops the
// others, clearing what they published.
void Server::replan() {
  std::set<std::string> needed;
  for (const auto& [uri, document] : documents_.all()) {
    if (document.path.empty() || document.path == project_path()) continue;
    for (const std::string& main : mains_for(document.path)) needed.insert(main);
  }
  for (const std::string& main : needed)
    if (units_.find(main) == units_.end()) schedule(main, milliseconds(0));
  for (auto it = units_.begin(); it != units_.end();) {
    if (needed.count(it->first) || it->first == job_main_) {
      ++it;
      continue;
    }
    std::set<std::string> published = std::move(it->second.published);
    it = units_.erase(it);
    for (const std::string& path : published) publish_path(path);
  }
}

void Server::schedule(const std::string& main, milliseconds delay) {
  Unit& unit = units_[main];
  Clock::time_point when = Clock::now() + delay;
  // A change during the quiet time moves the assembly on; an open or save
  // keeps it where it is.
  if (!unit.due || delay.count() > 0 || when < *unit.due) unit.due = when;
  ++unit.generation;
}

void Server::schedule_all(milliseconds delay) {
  for (auto& [main, unit] : units_) schedule(main, delay);
}

Configuration Server::configuration() const {
  std::vector<std::string> words = initialization_words_;
  words.insert(words.end(), settings_words_.begin(), settings_words_.end());
  std::string path = project_path();
  if (!path.empty()) {
    std::optional<std::string> text;
    if (const Document* document = documents_.find_path(path))
      text = document->text;
    else
      text = read_disk_file(path);
    if (text) {
      std::vector<std::string> project = option_words(*text);
      words.insert(words.end(), project.begin(), project.end());
    }
  }
  return configuration_from_words(words);
}

bool Server::setting_flag(const char* name) const {
  for (const Json* source : {&settings_, &initialization_options_}) {
    auto found = source->find(name);
    if (found != source->end() && found->is_boolean()) return found->get<bool>();
  }
  return false;
}

milliseconds Server::assembly_timeout() const {
  for (const Json* source : {&settings_, &initialization_options_}) {
    auto found = source->find("timeout");
    if (found != source->end() && found->is_number() && found->get<double>() > 0)
      return milliseconds(static_cast<long long>(found->get<double>()));
  }
  return ASSEMBLY_TIMEOUT;
}

void Server::start_due_assembly() {
  if (shut_down_) return;
  Clock::time_point now = Clock::now();
  std::string main;
  for (const auto& [name, unit] : units_)
    if (unit.due && *unit.due <= now && (main.empty() || *unit.due < *units_[main].due)) main = name;
  if (main.empty()) return;
  Unit& unit = units_[main];
  unit.due.reset();

  AssemblyInput input;
  input.main_path = main;
  for (const auto& [uri, document] : documents_.all())
    if (!document.path.empty()) input.buffers[document.path] = document.text;
  input.options = configuration().options;
  // What was begun on the last job's texts goes with them.
  early_findings_.reset();
  job_disk_.clear();
  if (!job_.start(std::move(input))) {
    log(MESSAGE_ERROR, "korvax-lsp: could not start an assembly");
    return;
  }
  job_main_ = main;
  job_generation_ = unit.generation;
  job_started_ = now;
  // While the child assembles, the texts the last run read are read for
  // the findings; a text whose version has not changed keeps its facts.
  job_facts_.clear();
  for (const auto& [path, text] : job_.input().buffers) {
    bool read = path == main || (unit.has_result && std::find(unit.result.files.begin(), unit.result.files.end(),
                                                              path) != unit.result.files.end());
    if (read && facts_of(path)) job_facts_[path] = text_facts_[path].second;
  }
}

const TextFacts* Server::facts_of(const std::string& path) const {
  const Document* document = documents_.find_path(path);
  if (!document) return nullptr;
  auto& [revision, facts] = text_facts_[path];
  if (!facts || revision != document->revision) facts = read_text_facts(document->text, facts.get());
  revision = document->revision;
  return facts.get();
}

// The texts the job's run read: the buffers it was given, else the disk.
const std::string* Server::job_text(const std::string& path) {
  const AssemblyInput& input = job_.input();
  auto buffer = input.buffers.find(path);
  if (buffer != input.buffers.end()) return &buffer->second;
  auto cached = job_disk_.find(path);
  if (cached == job_disk_.end()) cached = job_disk_.emplace(path, read_disk_file(path)).first;
  return cached->second ? &*cached->second : nullptr;
}

FactsSource Server::job_facts_source() {
  return [this](const std::string& path) -> const TextFacts* {
    auto found = job_facts_.find(path);
    return found == job_facts_.end() ? nullptr : found->second.get();
  };
}

// The passes are done: the findings' walk over the lines goes on while the
// child writes the rest.
void Server::begin_findings(AssemblyResult early) {
  early_findings_ = std::make_unique<FindingsInProgress>(
      std::move(early), job_main_, [this](const std::string& path) { return job_text(path); }, job_facts_source());
}

void Server::finish_assembly(AssemblyResult result) {
  std::string main = job_main_;
  job_main_.clear();
  auto found = units_.find(main);
  if (found == units_.end() || !result.completed) {
    if (!result.completed) log(MESSAGE_ERROR, "korvax-lsp: the assembly of " + main + " ended without a report");
    early_findings_.reset();
    replan();
    return;
  }
  RunText run_text = [this](const std::string& path) { return job_text(path); };
  // Lines as the editor counts them.
  std::map<std::string, std::vector<std::uint32_t>, std::less<>> line_maps;
  auto map_for = [&](std::string_view path) -> const std::vector<std::uint32_t>& {
    auto it = line_maps.find(path);
    if (it != line_maps.end()) return it->second;
    std::string name(path);
    // The facts read while the child ran tell a text without long lines.
    auto facts = job_facts_.find(name);
    if (facts != job_facts_.end() && facts->second->longest_line < READING_PIECE) return line_maps[name];
    const std::string* text = run_text(name);
    return line_maps[name] = text ? editor_lines_of_readings(*text) : std::vector<std::uint32_t>();
  };
  for (Message& message : result.messages) message.line = editor_line(map_for(message.path), message.line) + 1;
  // The instructions' paths view a few strings, one after another.
  const char* last_path = nullptr;
  const std::vector<std::uint32_t>* last_map = nullptr;
  for (Instruction& instruction : result.instructions) {
    if (instruction.path.data() != last_path) {
      last_path = instruction.path.data();
      last_map = &map_for(instruction.path);
    }
    instruction.line = editor_line(*last_map, instruction.line) + 1;
  }
  if (early_findings_)
    early_findings_->finish(result);
  else
    add_findings(result, main, run_text, job_facts_source());
  early_findings_.reset();
  job_facts_.clear();
  job_disk_.clear();

  Unit& unit = found->second;
  unit.result = std::move(result);
  unit.has_result = true;
  job_.release_input();
  // Also a result that changes are already waiting behind is shown: while
  // the user types on, the diagnostics follow a step behind.
  publish(main, unit);
  replan();
  // The last result's many small blocks go back to the system, not only to the heap.
  ::malloc_trim(0);
}

// An assembly that never ends: the #include lines that name a file that is
// no regular file (a device, a FIFO) are the likely cause, and say so.
void Server::give_up_assembly() {
  early_findings_.reset();
  job_.abandon();
  std::string main = job_main_;
  job_main_.clear();
  auto found = units_.find(main);
  if (found == units_.end()) return;
  Unit& unit = found->second;
  long long seconds = assembly_timeout().count();
  std::string after = std::to_string(seconds / 1000) + "." + std::to_string(seconds % 1000 / 100) + " s";
  AssemblyResult stalled;
  stalled.completed = true;
  if (unit.has_result) {
    stalled.symbols = unit.result.symbols;
    stalled.chip = unit.result.chip;
    stalled.case_sensitive = unit.result.case_sensitive;
  }
  stalled.files.push_back(main);
  // The files the run had to read: the main file and its includes, followed
  // as far as they are regular files.
  for (std::size_t i = 0; i < stalled.files.size(); ++i) {
    std::string path = stalled.files[i];
    const AssemblyInput& input = job_.input();
    auto buffer = input.buffers.find(path);
    std::optional<std::string> text =
        buffer != input.buffers.end() ? std::optional<std::string>(buffer->second) : read_disk_file(path);
    if (!text) continue;
    LineIndex index(*text);
    for (std::size_t line = 0; line < index.line_count(); ++line) {
      std::string_view content = index.line_text(*text, line);
      std::optional<std::string> named = include_name(content);
      if (!named) continue;
      const std::string& name = *named;
      std::string included = normalize_path(name, folder_of(main));
      struct stat status;
      bool regular = input.buffers.count(included) ||
                     (::stat(included.c_str(), &status) == 0 && S_ISREG(status.st_mode));
      if (!regular && ::stat(included.c_str(), &status) == 0) {
        stalled.messages.push_back({path, static_cast<std::uint32_t>(line + 1),
                                    "Include Never Ends: " + name + " is no regular file; the assembly was given up after " + after});
      } else if (regular && std::find(stalled.files.begin(), stalled.files.end(), included) == stalled.files.end()) {
        stalled.files.push_back(included);
      }
    }
  }
  if (stalled.messages.empty())
    stalled.messages.push_back({main, 1, "Assembly Given Up: no end after " + after});
  log(MESSAGE_ERROR, "korvax-lsp: the assembly of " + main + " took too long and was stopped");
  // Edits made meanwhile keep their assembly due; the stalled result is
  // shown until it comes.
  unit.result = std::move(stalled);
  unit.has_result = true;
  publish(main, unit);
  replan();
}

void Server::write_diagnostic(JsonWriter& out, const Message& message, const std::string* text, const LineIndex* index,
                              const std::string& suffix) {
  std::size_t line = message.line > 0 ? message.line - 1 : 0;
  std::size_t start = 0;
  std::size_t end = 0;
  if (text && index) {
    std::string_view content = index->line_text(*text, line);
    std::size_t first = content.find_first_not_of(" \t");
    std::size_t from = first == std::string_view::npos ? content.size() : first;
    start = utf16_column(content, from);
    end = utf16_column(content, content.size());
  }
  out.begin_object().field("message", message.text + suffix).key("range").begin_object();
  out.key("end").begin_object().field("character", end).field("line", line).end_object();
  out.key("start").begin_object().field("character", start).field("line", line).end_object();
  out.end_object();
  out.field("severity", message.warning ? SEVERITY_WARNING : SEVERITY_ERROR).field("source", "korvax").end_object();
}

void Server::publish(const std::string& main, Unit& unit) {
  // Every open file of the program hears of the run, also when it has
  // nothing to say, so that stale diagnostics never stay.
  std::set<std::string> paths = unit.published;
  for (const Message& message : unit.result.messages) paths.insert(message.path);
  for (const std::string& file : unit.result.files)
    if (documents_.find_path(file)) paths.insert(file);
  if (documents_.find_path(main)) paths.insert(main);
  unit.published.clear();
  for (const Message& message : unit.result.messages) unit.published.insert(message.path);
  for (const std::string& path : paths) publish_path(path);
}

// The diagnostics of a file are those of every program that read it; a file
// that several programs share names the program of each of its messages.
void Server::publish_path(const std::string& path) {
  const Document* document = documents_.find_path(path);
  std::optional<std::string> disk;
  const std::string* text = document ? &document->text : nullptr;
  if (!text && (disk = read_disk_file(path))) text = &*disk;
  std::vector<const std::pair<const std::string, Unit>*> readers;
  for (const auto& entry : units_) {
    const AssemblyResult& result = entry.second.result;
    if (entry.second.has_result && (entry.first == path || std::find(result.files.begin(), result.files.end(), path) !=
                                                               result.files.end()))
      readers.push_back(&entry);
  }
  // The lines indexed once for all the file's messages.
  std::optional<LineIndex> disk_lines;
  if (!document && text) disk_lines.emplace(*text);
  const LineIndex* index = document ? &document->lines : disk_lines ? &*disk_lines : nullptr;
  // Written as text: a program's warnings can be many.
  JsonWriter out;
  out.begin_object().field("jsonrpc", "2.0").field("method", "textDocument/publishDiagnostics").key("params");
  out.begin_object().key("diagnostics").begin_array();
  for (const auto* reader : readers) {
    std::string suffix = readers.size() > 1 ? " (in " + reader->first.substr(reader->first.rfind('/') + 1) + ")" : "";
    for (const Message& message : reader->second.result.messages)
      if (message.path == path) write_diagnostic(out, message, text, index, suffix);
  }
  out.end_array().field("uri", document ? document->uri : path_to_uri(path)).end_object().end_object();
  (void)write_all(output_, frame_text(out.text()));
}

const Unit* Server::unit_for(const std::string& path) const {
  for (const std::string& main : mains_for(path)) {
    auto found = units_.find(main);
    if (found != units_.end() && found->second.has_result) return &found->second;
  }
  return nullptr;
}

Program Server::program_for(const std::string& path, std::map<std::string, std::string>& disk) const {
  Program program;
  const Unit* unit = unit_for(path);
  program.result = unit ? &unit->result : nullptr;
  program.text = [this, &disk](const std::string& file) -> const std::string* {
    if (const Document* document = documents_.find_path(file)) return &document->text;
    auto cached = disk.find(file);
    if (cached != disk.end()) return &cached->second;
    std::optional<std::string> text = read_disk_file(file);
    if (!text) return nullptr;
    return &(disk[file] = std::move(*text));
  };
  program.lines = [this](const std::string& file) -> const LineIndex* {
    const Document* document = documents_.find_path(file);
    return document ? &document->lines : nullptr;
  };
  program.facts = [this](const std::string& file) { return facts_of(file); };
  program.document = [this](const std::string& file) { return documents_.find_path(file); };
  program.kept = [this](const std::string& file) -> KeptAnswers* {
    return documents_.find_path(file) ? &kept_answers_[file] : nullptr;
  };
  return program;
}

Json Server::answer(const std::string& method, const Json& params, bool& known, AnswerText& text) {
  std::map<std::string, std::string> disk;
  if (method == "workspace/symbol") {
    std::string query = params.value("query", "");
    std::string symbols;
    for (const auto& [main, unit] : units_)
      if (unit.has_result) {
        Program program = program_for(main, disk);
        program.result = &unit.result;
        workspace_symbols(program, query, symbols);
      }
    text = std::make_shared<const std::string>("[" + symbols + "]");
    return nullptr;
  }
  static const std::set<std::string> by_document = {
      "textDocument/hover",          "textDocument/definition",     "textDocument/references",
      "textDocument/completion",     "textDocument/documentSymbol", "textDocument/documentHighlight",
      "textDocument/rename",         "textDocument/prepareRename",  "textDocument/signatureHelp",
      "textDocument/foldingRange",   "textDocument/formatting",     "textDocument/rangeFormatting",
      "textDocument/inlayHint",      "textDocument/codeLens",       "textDocument/semanticTokens/full",
      "textDocument/codeAction"};
  if (!by_document.count(method)) {
    known = false;
    return nullptr;
  }
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const Document* document = documents_.find(uri);
  std::string path = document ? document->path : uri_to_path(uri).value_or("");
  Program program = program_for(path, disk);
  program.cycle_hints = setting_flag("cycleHints");
  auto line_of = [&](const char* end) { return params.at("range").at(end).at("line").get<std::size_t>(); };
  if (method == "textDocument/documentSymbol") text = document_symbols_text(program, path);
  if (method == "textDocument/foldingRange") text = folding_ranges_text(program, path);
  if (method == "textDocument/formatting") text = formatting_text(program, path, 0, static_cast<std::size_t>(-1));
  if (method == "textDocument/rangeFormatting") text = formatting_text(program, path, line_of("start"), line_of("end"));
  if (method == "textDocument/codeLens") text = code_lenses_text(program, path);
  if (method == "textDocument/semanticTokens/full") text = semantic_tokens_text(program, path);
  if (text) return nullptr;
  if (method == "textDocument/inlayHint") return inlay_hints(program, path, line_of("start"), line_of("end"));
  if (method == "textDocument/codeAction") return code_actions(program, path, params.value("context", Json::object()));
  Position at{path, params.at("position").at("line").get<std::size_t>(),
              params.at("position").at("character").get<std::size_t>()};
  if (method == "textDocument/hover") return hover(program, at);
  if (method == "textDocument/definition") return definition(program, at);
  if (method == "textDocument/completion") return completion(program, at);
  if (method == "textDocument/documentHighlight") return document_highlight(program, at);
  if (method == "textDocument/prepareRename") return prepare_rename(program, at);
  if (method == "textDocument/rename") return rename(program, at, params.at("newName").get<std::string>());
  if (method == "textDocument/signatureHelp") return signature_help(program, at);
  bool declaration = params.value("context", Json::object()).value("includeDeclaration", true);
  return references(program, at, declaration);
}

}  // namespace

int serve(int input_fd, int output_fd) {
  Server server(input_fd, output_fd);
  return server.run();
}

}  // namespace lsp
