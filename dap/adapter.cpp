#include "dap/adapter.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "dap/disassembly.h"
#include "dap/expressions.h"
#include "dap/session.h"
#include "dap/variables.h"
#include "lexicon/sfr_tables.h"
#include "lsp/project.h"
#include "lsp/protocol.h"
#include "sim/cpu.h"
#include "sim/run_options.h"

namespace dap {

namespace {

namespace fs = std::filesystem;

constexpr int THREAD_ID = 1;
constexpr double SLICE_MS = 5.0;  // a pause is answered within one slice
constexpr std::size_t READ_BLOCK = 65536;
constexpr long MAX_MEMORY_READ = 0x10000;

const char* reason_text(StopReason reason) {
  switch (reason) {
    case StopReason::BREAKPOINT: return "breakpoint";
    case StopReason::STEP: return "step";
    case StopReason::PAUSE: return "pause";
    case StopReason::ENTRY: return "entry";
    case StopReason::DATA_BREAKPOINT: return "data breakpoint";
    case StopReason::EXCEPTION: return "exception";
    case StopReason::GOTO: return "goto";
    case StopReason::FUNCTION_BREAKPOINT: return "function breakpoint";
    case StopReason::INSTRUCTION_BREAKPOINT: return "instruction breakpoint";
    case StopReason::NONE: break;
  }
  return "pause";
}

std::string address_text(unsigned address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

bool parse_reference(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long number = std::strtol(text.c_str(), &end, 0);
  if (*end) return false;
  *value = number;
  return true;
}

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned chunk = static_cast<unsigned>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
    text += BASE64[(chunk >> 18) & 63];
    text += BASE64[(chunk >> 12) & 63];
    text += i + 1 < bytes.size() ? BASE64[(chunk >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? BASE64[chunk & 63] : '=';
  }
  return text;
}

bool base64_decode(const std::string& text, std::vector<std::uint8_t>* bytes) {
  unsigned chunk = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* at = std::strchr(BASE64, c);
    if (!at || !c) return false;
    chunk = chunk << 6 | static_cast<unsigned>(at - BASE64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes->push_back(static_cast<std::uint8_t>(chunk >> bits));
    }
  }
  return true;
}

// The project file of the program's folder or of a folder above it.
std::vector<std::string> project_options(const std::string& program) {
  for (fs::path folder = fs::path(program).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    std::ifstream file(folder / lsp::PROJECT_FILE_NAME);
    if (file) {
      std::ostringstream text;
      text << file.rdbuf();
      return lsp::configuration_from_words(lsp::option_words(text.str())).options;
    }
    if (folder == folder.root_path()) break;
  }
  return {};
}

class Adapter {
 public:
  explicit Adapter(int output_fd) : out_(output_fd) {}
  // One message from the client; false once it disconnected.
  bool handle(const std::string& body);
  [[nodiscard]] bool running() const { return session_.launched() && session_.running(); }
  void run_slice();
  void stop_running() {
    if (running()) session_.pause();
  }

 private:
  using Handler = void (Adapter::*)(const Json& request, const Json& arguments);
  struct Command {
    const char* name;
    Handler handler;
    bool needs_launch;
  };
  static const Command commands[];

  void send(Json message);
  void respond(const Json& request, Json body = Json::object());
  void fail(const Json& request, const std::string& message);
  void event(const std::string& name, Json body = Json::object());
  void output(const std::string& category, const std::string& text);
  void flush_output();
  void stopped(const Stop& stop);

  void on_initialize(const Json& request, const Json& arguments);
  void on_launch(const Json& request, const Json& arguments);
  void on_attach(const Json& request, const Json& arguments);
  void on_configuration_done(const Json& request, const Json& arguments);
  void on_set_breakpoints(const Json& request, const Json& arguments);
  void on_set_function_breakpoints(const Json& request, const Json& arguments);
  void on_set_instruction_breakpoints(const Json& request, const Json& arguments);
  void on_set_exception_breakpoints(const Json& request, const Json& arguments);
  void on_data_breakpoint_info(const Json& request, const Json& arguments);
  void on_set_data_breakpoints(const Json& request, const Json& arguments);
  void on_breakpoint_locations(const Json& request, const Json& arguments);
  void on_threads(const Json& request, const Json& arguments);
  void on_stack_trace(const Json& request, const Json& arguments);
  void on_scopes(const Json& request, const Json& arguments);
  void on_variables(const Json& request, const Json& arguments);
  void on_set_variable(const Json& request, const Json& arguments);
  void on_evaluate(const Json& request, const Json& arguments);
  void on_continue(const Json& request, const Json& arguments);
  void on_next(const Json& request, const Json& arguments);
  void on_step_in(const Json& request, const Json& arguments);
  void on_step_out(const Json& request, const Json& arguments);
  void on_step_back(const Json& request, const Json& arguments);
  void on_reverse_continue(const Json& request, const Json& arguments);
  void on_pause(const Json& request, const Json& arguments);
  void on_restart(const Json& request, const Json& arguments);
  void on_goto_targets(const Json& request, const Json& arguments);
  void on_goto(const Json& request, const Json& arguments);
  void on_terminate(const Json& request, const Json& arguments);
  void on_disconnect(const Json& request, const Json& arguments);
  void on_read_memory(const Json& request, const Json& arguments);
  void on_write_memory(const Json& request, const Json& arguments);
  void on_disassemble(const Json& request, const Json& arguments);
  void on_exception_info(const Json& request, const Json& arguments);
  void on_loaded_sources(const Json& request, const Json& arguments);

  bool read_launch(const Json& arguments, LaunchSettings* settings, std::string* error);
  void refuse_program(const Json& request);
  Json resolve_line_breakpoints(const std::string& path, const Json& requested);
  void arm_line_breakpoints();
  Json source_of(const std::string& path) const;

  int out_;
  int seq_ = 1;
  bool disconnected_ = false;
  bool configured_ = false;
  Session session_;
  Stop last_stop_;
  std::map<std::string, Json> line_requests_;  // by path: the client's last setBreakpoints
  std::map<std::string, std::vector<CodeBreakpoint>> line_breakpoints_;
};

// clang-format off
const Adapter::Command Adapter::commands[] = {
    {"initialize",              &Adapter::on_initialize,                  false},
    {"launch",                  &Adapter::on_launch,                      false},
    {"attach",                  &Adapter::on_attach,                      false},
    {"disconnect",              &Adapter::on_disconnect,                  false},
    {"terminate",               &Adapter::on_terminate,                   false},
    {"configurationDone",       &Adapter::on_configuration_done,          true},
    {"setBreakpoints",          &Adapter::on_set_breakpoints,             true},
    {"setFunctionBreakpoints",  &Adapter::on_set_function_breakpoints,    true},
    {"setInstructionBreakpoints", &Adapter::on_set_instruction_breakpoints, true},
    {"setExceptionBreakpoints", &Adapter::on_set_exception_breakpoints,   true},
    {"dataBreakpointInfo",      &Adapter::on_data_breakpoint_info,        true},
    {"setDataBreakpoints",      &Adapter::on_set_data_breakpoints,        true},
    {"breakpointLocations",     &Adapter::on_breakpoint_locations,        true},
    {"threads",                 &Adapter::on_threads,                     false},
    {"stackTrace",              &Adapter::on_stack_trace,                 true},
    {"scopes",                  &Adapter::on_scopes,                      true},
    {"variables",               &Adapter::on_variables,                   true},
    {"setVariable",             &Adapter::on_set_variable,                true},
    {"evaluate",                &Adapter::on_evaluate,                    true},
    {"continue",                &Adapter::on_continue,                    true},
    {"next",                    &Adapter::on_next,                        true},
    {"stepIn",                  &Adapter::on_step_in,                     true},
    {"stepOut",                 &Adapter::on_step_out,                    true},
    {"stepBack",                &Adapter::on_step_back,                   true},
    {"reverseContinue",         &Adapter::on_reverse_continue,            true},
    {"pause",                   &Adapter::on_pause,                       true},
    {"restart",                 &Adapter::on_restart,                     true},
    {"gotoTargets",             &Adapter::on_goto_targets,                true},
    {"goto",                    &Adapter::on_goto,                        true},
    {"readMemory",              &Adapter::on_read_memory,                 true},
    {"writeMemory",             &Adapter::on_write_memory,                true},
    {"disassemble",             &Adapter::on_disassemble,                 true},
    {"exceptionInfo",           &Adapter::on_exception_info,              true},
    {"loadedSources",           &Adapter::on_loaded_sources,              true},
};
// clang-format on

// ---- Messages ----

void Adapter::send(Json message) {
  message["seq"] = seq_++;
  lsp::write_all(out_, lsp::frame_message(message));
}

void Adapter::respond(const Json& request, Json body) {
  send({{"type", "response"},
        {"request_seq", request.value("seq", 0)},
        {"success", true},
        {"command", request.value("command", "")},
        {"body", std::move(body)}});
}

void Adapter::fail(const Json& request, const std::string& message) {
  send({{"type", "response"},
        {"request_seq", request.value("seq", 0)},
        {"success", false},
        {"command", request.value("command", "")},
        {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

void Adapter::event(const std::string& name, Json body) {
  send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void Adapter::output(const std::string& category, const std::string& text) {
  if (!text.empty()) event("output", {{"category", category}, {"output", text}});
}

void Adapter::flush_output() {
  if (!session_.launched()) return;
  output("stdout", session_.take_output());
  for (const std::string& line : session_.take_log_lines()) output("console", line);
}

void Adapter::stopped(const Stop& stop) {
  flush_output();
  last_stop_ = stop;
  std::string summary = session_.stop_summary();
  if (!stop.description.empty()) summary = stop.description + "\n" + summary;
  output("console", summary);
  Json body = {{"reason", reason_text(stop.reason)}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}};
  if (!stop.description.empty()) body["description"] = stop.description;
  if (!stop.breakpoint_ids.empty()) body["hitBreakpointIds"] = stop.breakpoint_ids;
  event("stopped", body);
}

void Adapter::run_slice() {
  Stop stop = session_.run_slice(SLICE_MS);
  flush_output();
  if (stop.reason != StopReason::NONE) stopped(stop);
}

bool Adapter::handle(const std::string& body) {
  Json request = Json::parse(body, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    output("stderr", "korvax-dap: a message that is not a JSON object was dropped\n");
    return true;
  }
  if (request.value("type", "") != "request" || !request["command"].is_string()) {
    if (request.value("type", "") == "request") fail(request, "a request needs a command");
    return true;
  }
  const std::string command = request["command"];
  const Json arguments =
      request.contains("arguments") && request["arguments"].is_object() ? request["arguments"] : Json::object();
  for (const Command& entry : commands) {
    if (command != entry.name) continue;
    if (entry.needs_launch && !session_.launched()) {
      fail(request, command + " before the program is launched");
      return true;
    }
    try {
      (this->*entry.handler)(request, arguments);
    } catch (const std::exception& exception) {
      fail(request, std::string("bad arguments: ") + exception.what());
    }
    return !disconnected_;
  }
  fail(request, "korvax-dap does not know the request " + command);
  return true;
}

// ---- Start-up ----

void Adapter::on_initialize(const Json& request, const Json&) {
  Json filters = Json::array({{{"filter", "stack"},
                               {"label", "Stack overflow"},
                               {"description", "Stop when SP goes above a limit (default: the end of internal RAM)"},
                               {"default", false},
                               {"supportsCondition", true},
                               {"conditionDescription", "the highest SP allowed, such as 7Fh"}}});
  respond(request, {{"supportsConfigurationDoneRequest", true},
                    {"supportsFunctionBreakpoints", true},
                    {"supportsConditionalBreakpoints", true},
                    {"supportsHitConditionalBreakpoints", true},
                    {"supportsLogPoints", true},
                    {"supportsEvaluateForHovers", true},
                    {"supportsStepBack", true},
                    {"supportsSetVariable", true},
                    {"supportsRestartRequest", true},
                    {"supportsGotoTargetsRequest", true},
                    {"supportsDataBreakpoints", true},
                    {"supportsReadMemoryRequest", true},
                    {"supportsWriteMemoryRequest", true},
                    {"supportsDisassembleRequest", true},
                    {"supportsInstructionBreakpoints", true},
                    {"supportsBreakpointLocationsRequest", true},
                    {"supportsTerminateRequest", true},
                    {"supportsExceptionInfoRequest", true},
                    {"supportsExceptionFilterOptions", true},
                    {"supportsLoadedSourcesRequest", true},
                    {"supportsSteppingGranularity", false},
                    {"exceptionBreakpointFilters", filters}});
}

bool Adapter::read_launch(const Json& arguments, LaunchSettings* settings, std::string* error) {
  if (!arguments.contains("program") || !arguments["program"].is_string() ||
      arguments["program"].get<std::string>().empty()) {
    *error = "launch needs \"program\": the main source file";
    return false;
  }
  std::string folder = arguments.value("cwd", fs::current_path().string());
  settings->program = absolute_path(arguments["program"].get<std::string>(), folder);
  if (arguments.contains("korvaxOptions")) {
    const Json& options = arguments["korvaxOptions"];
    std::vector<std::string> words;
    if (options.is_string())
      words = lsp::option_words(options.get<std::string>());
    else if (options.is_array())
      for (const Json& word : options)
        if (word.is_string()) words.push_back(word);
    settings->options = lsp::configuration_from_words(words).options;
  } else {
    settings->options = project_options(settings->program);
  }
  for (const std::string& word : settings->options) {
    sim::Chip chip;
    std::string dashed = word[0] == '/' ? "-" + word.substr(1) : word;
    if (sim::chip_of_option(dashed.c_str(), &chip)) settings->chip = chip;
    if (word == "-c" || word == "/c") settings->case_sensitive = true;
  }
  if (arguments.contains("chip")) {
    std::string chip_text = arguments["chip"].is_string()   ? arguments["chip"].get<std::string>()
                            : arguments["chip"].is_number() ? std::to_string(arguments["chip"].get<long>())
                                                            : "";
    if (!chip_text.empty() && chip_text[0] == '-') chip_text.erase(0, 1);
    sim::Chip chip;
    if (!sim::chip_of_option(("-" + chip_text).c_str(), &chip)) {
      *error = "\"chip\" is 8031, 8032, 80535 or 80537";
      return false;
    }
    settings->chip = chip;
  }
  if (arguments.contains("caseSensitive")) settings->case_sensitive = arguments["caseSensitive"].get<bool>();
  // The assembly gets the chip and case words the launch settled on.
  std::vector<std::string> words = {sim::chip_option(settings->chip)};
  if (settings->case_sensitive) words.push_back("-c");
  settings->options = words;
  if (arguments.contains("crystal")) {
    if (!arguments["crystal"].is_number() || arguments["crystal"].get<double>() < 1000 ||
        arguments["crystal"].get<double>() > 1e9) {
      *error = "\"crystal\" is the oscillator in Hz, from 1000 to 1e9";
      return false;
    }
    settings->crystal_hz = arguments["crystal"].get<double>();
  }
  settings->stop_on_entry = arguments.value("stopOnEntry", false);
  if (arguments.contains("uartInput")) {
    const Json& input = arguments["uartInput"];
    if (input.is_string()) {
      settings->uart_input = input.get<std::string>();
    } else if (input.is_object() && input.contains("file") && input["file"].is_string()) {
      std::ifstream file(absolute_path(input["file"].get<std::string>(), folder), std::ios::binary);
      if (!file) {
        *error = "\"uartInput\": cannot read " + input["file"].get<std::string>();
        return false;
      }
      std::ostringstream bytes;
      bytes << file.rdbuf();
      settings->uart_input = bytes.str();
    } else {
      *error = "\"uartInput\" is a text or {\"file\": path}";
      return false;
    }
  }
  if (arguments.contains("pins")) {
    const Json& pins = arguments["pins"];
    if (!pins.is_object()) {
      *error = "\"pins\" maps pins to levels, such as {\"P3.2\": 0}";
      return false;
    }
    for (const auto& [name, level] : pins.items()) {
      bool valid = name.size() == 4 && (name[0] == 'P' || name[0] == 'p') && name[1] >= '0' && name[1] <= '3' &&
                   name[2] == '.' && name[3] >= '0' && name[3] <= '7' && level.is_number_integer() &&
                   (level.get<int>() == 0 || level.get<int>() == 1);
      if (!valid) {
        *error = "\"pins\": " + name + " is not a pin P0.0 to P3.7 with level 0 or 1";
        return false;
      }
      settings->pins.push_back({0, static_cast<std::uint8_t>(name[1] - '0'), static_cast<std::uint8_t>(name[3] - '0'),
                                static_cast<std::uint8_t>(level.get<int>())});
    }
  }
  return true;
}

void Adapter::on_launch(const Json& request, const Json& arguments) {
  LaunchSettings settings;
  std::string error;
  if (!read_launch(arguments, &settings, &error)) {
    fail(request, error);
    return;
  }
  if (!session_.launch(settings)) {
    refuse_program(request);
    return;
  }
  respond(request);
  event("initialized");
}

// A program that cannot run: its errors by file and line in the console,
// and the reason as the failed answer.
void Adapter::refuse_program(const Json& request) {
  for (const Diagnostic& diagnostic : session_.program().diagnostics())
    output("stderr",
           diagnostic.where.path + ":" + std::to_string(diagnostic.where.line) + ": " + diagnostic.text + "\n");
  output("stderr", session_.program().failure() + "\n");
  fail(request, session_.program().failure());
}

void Adapter::on_attach(const Json& request, const Json&) {
  fail(request, "korvax-dap launches its program; there is nothing to attach to");
}

void Adapter::on_configuration_done(const Json& request, const Json&) {
  respond(request);
  if (configured_) return;
  configured_ = true;
  if (session_.settings().stop_on_entry) {
    stopped({StopReason::ENTRY, "", {}});
  } else {
    session_.resume();
  }
}

// ---- Breakpoints ----

Json Adapter::source_of(const std::string& path) const {
  return {{"name", fs::path(path).filename().string()}, {"path", path}};
}

Json Adapter::resolve_line_breakpoints(const std::string& path, const Json& requested) {
  Json answers = Json::array();
  std::vector<CodeBreakpoint> breakpoints;
  for (const Json& wanted : requested) {
    auto line = wanted.value("line", 0u);
    int id = session_.next_breakpoint_id();
    auto resolved = session_.program().resolve_line(path, line);
    if (!resolved) {
      answers.push_back({{"id", id},
                         {"verified", false},
                         {"line", line},
                         {"message", "no instruction on this line or below it in this file"}});
      continue;
    }
    CodeBreakpoint breakpoint;
    breakpoint.id = id;
    breakpoint.address = resolved->second;
    breakpoint.condition = wanted.value("condition", "");
    breakpoint.hit_condition = wanted.value("hitCondition", "");
    breakpoint.log_message = wanted.value("logMessage", "");
    breakpoints.push_back(breakpoint);
    Json answer = {{"id", id},
                   {"verified", true},
                   {"line", resolved->first},
                   {"source", source_of(path)},
                   {"instructionReference", address_text(resolved->second)}};
    if (resolved->first != line) answer["message"] = "moved to the next line with code";
    answers.push_back(answer);
  }
  line_breakpoints_[path] = std::move(breakpoints);
  return answers;
}

void Adapter::arm_line_breakpoints() {
  std::vector<CodeBreakpoint> all;
  for (const auto& [path, breakpoints] : line_breakpoints_)
    all.insert(all.end(), breakpoints.begin(), breakpoints.end());
  session_.set_code_breakpoints(Session::LINE, all);
}

void Adapter::on_set_breakpoints(const Json& request, const Json& arguments) {
  std::string path = absolute_path(arguments.at("source").value("path", ""), fs::current_path().string());
  Json requested = arguments.value("breakpoints", Json::array());
  line_requests_[path] = requested;
  Json answers = resolve_line_breakpoints(path, requested);
  arm_line_breakpoints();
  respond(request, {{"breakpoints", answers}});
}

void Adapter::on_set_function_breakpoints(const Json& request, const Json& arguments) {
  Json answers = Json::array();
  std::vector<CodeBreakpoint> breakpoints;
  for (const Json& wanted : arguments.value("breakpoints", Json::array())) {
    std::string name = wanted.value("name", "");
    int id = session_.next_breakpoint_id();
    std::optional<std::uint16_t> address = session_.program().symbol(name);
    if (!address) {
      answers.push_back({{"id", id}, {"verified", false}, {"message", name + " is not a label of the program"}});
      continue;
    }
    CodeBreakpoint breakpoint;
    breakpoint.id = id;
    breakpoint.address = *address;
    breakpoint.condition = wanted.value("condition", "");
    breakpoint.hit_condition = wanted.value("hitCondition", "");
    breakpoints.push_back(breakpoint);
    Json answer = {{"id", id}, {"verified", true}, {"instructionReference", address_text(*address)}};
    if (auto line = session_.program().line_of(*address)) {
      answer["source"] = source_of(line->path);
      answer["line"] = line->line;
    }
    answers.push_back(answer);
  }
  session_.set_code_breakpoints(Session::FUNCTION, breakpoints);
  respond(request, {{"breakpoints", answers}});
}

void Adapter::on_set_instruction_breakpoints(const Json& request, const Json& arguments) {
  Json answers = Json::array();
  std::vector<CodeBreakpoint> breakpoints;
  for (const Json& wanted : arguments.value("breakpoints", Json::array())) {
    long address = 0;
    int id = session_.next_breakpoint_id();
    if (!parse_reference(wanted.value("instructionReference", ""), &address)) {
      answers.push_back({{"id", id}, {"verified", false}, {"message", "not an instruction reference"}});
      continue;
    }
    address += wanted.value("offset", 0L);
    CodeBreakpoint breakpoint;
    breakpoint.id = id;
    breakpoint.address = static_cast<std::uint16_t>(address);
    breakpoint.condition = wanted.value("condition", "");
    breakpoint.hit_condition = wanted.value("hitCondition", "");
    breakpoints.push_back(breakpoint);
    answers.push_back({{"id", id}, {"verified", true}, {"instructionReference", address_text(breakpoint.address)}});
  }
  session_.set_code_breakpoints(Session::INSTRUCTION, breakpoints);
  respond(request, {{"breakpoints", answers}});
}

void Adapter::on_set_exception_breakpoints(const Json& request, const Json& arguments) {
  bool stack = false;
  std::optional<std::uint8_t> limit;
  for (const Json& filter : arguments.value("filters", Json::array())) stack = stack || filter == "stack";
  for (const Json& option : arguments.value("filterOptions", Json::array())) {
    if (option.value("filterId", "") != "stack") continue;
    stack = true;
    std::string condition = option.value("condition", "");
    if (condition.empty()) continue;
    Value value;
    std::string error;
    if (!evaluate(condition, session_.machine(), session_.program(), &value, &error) || value.number < 0 ||
        value.number > 0xFF) {
      fail(request, "the stack limit is an address from 00h to FFh, not " + condition);
      return;
    }
    limit = static_cast<std::uint8_t>(value.number);
  }
  session_.set_exception_filters(stack, limit);
  respond(request, {{"breakpoints", Json::array()}});
}

void Adapter::on_data_breakpoint_info(const Json& request, const Json& arguments) {
  std::string name = arguments.value("name", "");
  const sim::Machine& m = session_.machine();
  std::string key = name;
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string id;
  // A register of the active bank, a named SFR, or [x], idata[x], xdata[x].
  if (key.size() == 2 && key[0] == 'r' && key[1] >= '0' && key[1] <= '7') {
    id = "data:" + std::to_string((m.psw() & sim::PSW_RS) + static_cast<unsigned>(key[1] - '0'));
  } else {
    std::uint8_t address = 0;
    std::string expression = key;
    std::string space = "data";
    if (key == "a") expression = "acc";
    if (sim::name_set(m.chip()).lookup_value(expression.c_str(), &address) == 0 && address >= 0x80) {
      id = "sfr:" + std::to_string(address);
    } else {
      std::string inner = key;
      if (key.rfind("xdata[", 0) == 0)
        space = "xdata", inner = key.substr(6);
      else if (key.rfind("idata[", 0) == 0)
        inner = key.substr(6);
      else if (key.rfind("[", 0) == 0)
        space = "direct", inner = key.substr(1);
      if (!inner.empty() && inner.back() == ']') inner.pop_back();
      Value value;
      std::string error;
      if (evaluate(inner, m, session_.program(), &value, &error) && value.number >= 0 && value.number <= 0xFFFF) {
        if (space == "direct") space = value.number >= 0x80 ? "sfr" : "data";
        if (space != "xdata" && value.number > 0xFF) space = "xdata";
        id = space + ":" + std::to_string(value.number);
      }
    }
  }
  if (id.empty()) {
    respond(request, {{"dataId", nullptr}, {"description", name + " is not a memory cell"}});
    return;
  }
  respond(request, {{"dataId", id},
                    {"description", name + " (" + id + ")"},
                    {"accessTypes", {"read", "write", "readWrite"}},
                    {"canPersist", false}});
}

void Adapter::on_set_data_breakpoints(const Json& request, const Json& arguments) {
  Json answers = Json::array();
  std::vector<DataBreakpoint> breakpoints;
  for (const Json& wanted : arguments.value("breakpoints", Json::array())) {
    std::string id = wanted.value("dataId", "");
    std::size_t colon = id.find(':');
    long address = 0;
    int number = session_.next_breakpoint_id();
    std::string space = colon == std::string::npos ? "" : id.substr(0, colon);
    if ((space != "data" && space != "sfr" && space != "xdata") || !parse_reference(id.substr(colon + 1), &address)) {
      answers.push_back({{"id", number}, {"verified", false}, {"message", "not a data breakpoint of korvax-dap"}});
      continue;
    }
    DataBreakpoint data;
    data.id = number;
    data.space = space == "data" ? sim::Space::DATA : space == "sfr" ? sim::Space::SFR : sim::Space::XDATA;
    data.address = static_cast<std::uint16_t>(address);
    std::string access = wanted.value("accessType", "write");
    data.on_read = access == "read" || access == "readWrite";
    data.on_write = access == "write" || access == "readWrite";
    breakpoints.push_back(data);
    answers.push_back({{"id", number}, {"verified", true}});
  }
  session_.set_data_breakpoints(breakpoints);
  respond(request, {{"breakpoints", answers}});
}

void Adapter::on_breakpoint_locations(const Json& request, const Json& arguments) {
  std::string path = absolute_path(arguments.at("source").value("path", ""), fs::current_path().string());
  auto line = arguments.value("line", 0u);
  auto end = arguments.value("endLine", line);
  Json locations = Json::array();
  for (std::uint32_t found : session_.program().lines_with_code(path, line, end))
    locations.push_back({{"line", found}});
  respond(request, {{"breakpoints", locations}});
}

// ---- State ----

void Adapter::on_threads(const Json& request, const Json&) {
  respond(request, {{"threads", Json::array({{{"id", THREAD_ID}, {"name", "8051"}}})}});
}

void Adapter::on_stack_trace(const Json& request, const Json& arguments) {
  std::vector<Frame> frames = call_stack(session_);
  auto start = static_cast<std::size_t>(std::max(0, arguments.value("startFrame", 0)));
  int levels = arguments.value("levels", 0);
  Json list = Json::array();
  for (std::size_t i = start; i < frames.size() && (levels <= 0 || list.size() < static_cast<std::size_t>(levels));
       ++i) {
    const Frame& frame = frames[i];
    Json item = {{"id", i},
                 {"name", frame.name},
                 {"line", 0},
                 {"column", 0},
                 {"instructionPointerReference", address_text(frame.address)}};
    if (auto line = session_.program().line_of(frame.address)) {
      item["source"] = source_of(line->path);
      item["line"] = line->line;
      item["column"] = 1;
    } else {
      item["presentationHint"] = "subtle";
    }
    if (frame.interrupt_entry) item["name"] = frame.name + " [interrupt]";
    list.push_back(item);
  }
  respond(request, {{"stackFrames", list}, {"totalFrames", frames.size()}});
}

void Adapter::on_scopes(const Json& request, const Json&) { respond(request, {{"scopes", scopes(session_)}}); }

void Adapter::on_variables(const Json& request, const Json& arguments) {
  Json list = variables(session_, arguments.value("variablesReference", 0));
  if (list.is_null()) {
    fail(request, "no such variables");
    return;
  }
  respond(request, {{"variables", list}});
}

void Adapter::on_set_variable(const Json& request, const Json& arguments) {
  std::string error;
  std::optional<Json> item = set_variable(session_, arguments.value("variablesReference", 0),
                                          arguments.value("name", ""), arguments.value("value", ""), &error);
  if (!item) {
    fail(request, error);
    return;
  }
  respond(request, {{"value", (*item)["value"]}, {"variablesReference", (*item)["variablesReference"]}});
  event("invalidated", {{"areas", {"variables"}}});
}

void Adapter::on_evaluate(const Json& request, const Json& arguments) {
  std::string expression = arguments.value("expression", "");
  // In the debug console, ">text" goes to the serial port's receiver with a
  // carriage return, ">>text" without.
  if (arguments.value("context", "") == "repl" && !expression.empty() && expression[0] == '>') {
    std::string text = expression.rfind(">>", 0) == 0 ? expression.substr(2) : expression.substr(1) + "\r";
    session_.send_to_uart(text);
    respond(request,
            {{"result", std::to_string(text.size()) + " byte(s) for the serial port"}, {"variablesReference", 0}});
    return;
  }
  Value value;
  std::string error;
  if (!evaluate(expression, session_.machine(), session_.program(), &value, &error)) {
    fail(request, error);
    return;
  }
  respond(request, {{"result", format_value(value)}, {"variablesReference", 0}});
}

// ---- Execution ----

void Adapter::on_continue(const Json& request, const Json&) {
  respond(request, {{"allThreadsContinued", true}});
  session_.resume();
}

void Adapter::on_next(const Json& request, const Json&) {
  respond(request);
  session_.step_over();
}

void Adapter::on_step_in(const Json& request, const Json&) {
  respond(request);
  session_.step_in();
}

void Adapter::on_step_out(const Json& request, const Json&) {
  respond(request);
  session_.step_out();
}

void Adapter::on_step_back(const Json& request, const Json&) {
  respond(request);
  Stop stop;
  session_.step_back(&stop);
  stopped(stop);
}

void Adapter::on_reverse_continue(const Json& request, const Json&) {
  respond(request);
  Stop stop;
  session_.reverse_continue(&stop);
  stopped(stop);
}

void Adapter::on_pause(const Json& request, const Json&) {
  respond(request);
  if (session_.running()) session_.pause();
}

void Adapter::on_restart(const Json& request, const Json& arguments) {
  LaunchSettings settings = session_.settings();
  if (arguments.contains("arguments") && arguments["arguments"].is_object()) {
    std::string error;
    settings = LaunchSettings{};
    if (!read_launch(arguments["arguments"], &settings, &error)) {
      fail(request, error);
      return;
    }
  }
  // The source may have changed: assemble again and place the breakpoints anew.
  if (!session_.launch(settings)) {
    refuse_program(request);
    return;
  }
  for (const auto& [path, requested] : line_requests_) {
    Json answers = resolve_line_breakpoints(path, requested);
    for (const Json& answer : answers) event("breakpoint", {{"reason", "changed"}, {"breakpoint", answer}});
  }
  arm_line_breakpoints();
  respond(request);
  if (settings.stop_on_entry)
    stopped({StopReason::ENTRY, "", {}});
  else
    session_.resume();
}

void Adapter::on_goto_targets(const Json& request, const Json& arguments) {
  std::string path = absolute_path(arguments.at("source").value("path", ""), fs::current_path().string());
  auto resolved = session_.program().resolve_line(path, arguments.value("line", 0u));
  Json targets = Json::array();
  if (resolved)
    targets.push_back({{"id", resolved->second},
                       {"label", "run to line " + std::to_string(resolved->first)},
                       {"line", resolved->first},
                       {"instructionPointerReference", address_text(resolved->second)}});
  respond(request, {{"targets", targets}});
}

void Adapter::on_goto(const Json& request, const Json& arguments) {
  long target = arguments.value("targetId", -1L);
  if (target < 0 || target > 0xFFFF) {
    fail(request, "no such goto target");
    return;
  }
  respond(request);
  session_.run_to(static_cast<std::uint16_t>(target));
}

void Adapter::on_terminate(const Json& request, const Json&) {
  respond(request);
  if (session_.running()) session_.pause();
  event("terminated");
}

void Adapter::on_disconnect(const Json& request, const Json&) {
  flush_output();
  respond(request);
  disconnected_ = true;
}

void Adapter::on_exception_info(const Json& request, const Json&) {
  respond(request, {{"exceptionId", last_stop_.reason == StopReason::EXCEPTION ? "fault" : "none"},
                    {"description", last_stop_.description},
                    {"breakMode", "always"}});
}

void Adapter::on_loaded_sources(const Json& request, const Json&) {
  Json sources = Json::array();
  for (const std::string& path : session_.program().files()) sources.push_back(source_of(path));
  respond(request, {{"sources", sources}});
}

// ---- Memory ----

// Memory references are a space's name, or an address (an instruction
// reference) in code memory.
bool split_reference(const std::string& reference, std::string* space, long* base) {
  if (memory_space(reference)) {
    *space = reference;
    *base = 0;
    return true;
  }
  *space = "code";
  return parse_reference(reference, base);
}

void Adapter::on_read_memory(const Json& request, const Json& arguments) {
  std::string space;
  long base = 0;
  if (!split_reference(arguments.value("memoryReference", ""), &space, &base)) {
    fail(request, "not a memory reference");
    return;
  }
  long start = base + arguments.value("offset", 0L);
  long count = std::min(arguments.value("count", 0L), MAX_MEMORY_READ);
  long size = memory_space(space)->size;
  std::vector<std::uint8_t> bytes;
  long first = std::max(start, 0L);
  for (long address = first; address < start + count && address < size; ++address)
    bytes.push_back(read_cell(session_.machine(), space, static_cast<std::uint32_t>(address)));
  Json body = {{"address", address_text(static_cast<unsigned>(first))}, {"data", base64_encode(bytes)}};
  long unreadable = count - static_cast<long>(bytes.size());
  if (unreadable > 0) body["unreadableBytes"] = unreadable;
  respond(request, body);
}

void Adapter::on_write_memory(const Json& request, const Json& arguments) {
  std::string space;
  long base = 0;
  std::vector<std::uint8_t> bytes;
  if (!split_reference(arguments.value("memoryReference", ""), &space, &base) || space == "code" ||
      !base64_decode(arguments.value("data", ""), &bytes)) {
    fail(request, "korvax-dap writes internal RAM, SFRs and external RAM");
    return;
  }
  long start = base + arguments.value("offset", 0L);
  long size = memory_space(space)->size;
  long written = 0;
  for (std::uint8_t byte : bytes) {
    if (start + written < 0 || start + written >= size) break;
    write_cell(session_.machine(), space, static_cast<std::uint32_t>(start + written), byte);
    ++written;
  }
  session_.state_edited();
  respond(request, {{"offset", 0}, {"bytesWritten", written}});
  event("invalidated", {{"areas", {"variables"}}});
}

void Adapter::on_disassemble(const Json& request, const Json& arguments) {
  std::string space;
  long base = 0;
  if (!split_reference(arguments.value("memoryReference", ""), &space, &base)) {
    fail(request, "not a memory reference");
    return;
  }
  base += arguments.value("offset", 0L);
  long offset = arguments.value("instructionOffset", 0L);
  long count = std::min(arguments.value("instructionCount", 0L), MAX_MEMORY_READ);
  // Instructions before the base: walk back over the map's instruction starts.
  std::vector<std::uint16_t> starts = session_.program().instruction_addresses();
  long start = base;
  if (offset < 0) {
    auto at = std::lower_bound(starts.begin(), starts.end(), static_cast<std::uint16_t>(std::clamp(base, 0L, 0xFFFFL)));
    long back = -offset;
    long known = at - starts.begin();
    start = known >= back ? starts[static_cast<std::size_t>(known - back)] : base - (back - known);
    offset = 0;
  }
  const sim::Machine& m = session_.machine();
  Json list = Json::array();
  long address = start;
  for (long skipped = 0; skipped < offset && address <= 0xFFFF; ++skipped)
    address +=
        address >= 0
            ? disassemble(m.code().data(), static_cast<std::uint16_t>(address), m.chip(), session_.program()).length
            : 1;
  std::string last_path;
  while (static_cast<long>(list.size()) < count) {
    if (address < 0 || address > 0xFFFF) {
      list.push_back({{"address", address_text(static_cast<unsigned>(address & 0xFFFFF))},
                      {"instruction", ""},
                      {"presentationHint", "invalid"}});
      ++address;
      continue;
    }
    auto here = static_cast<std::uint16_t>(address);
    Disassembled instruction = disassemble(m.code().data(), here, m.chip(), session_.program());
    Json item = {
        {"address", address_text(here)}, {"instructionBytes", instruction.bytes}, {"instruction", instruction.text}};
    auto label = session_.program().label_before(here);
    if (label && label->second == 0) item["symbol"] = label->first;
    if (auto line = session_.program().line_of(here)) {
      if (line->path != last_path) item["location"] = source_of(line->path);
      last_path = line->path;
      item["line"] = line->line;
    }
    if (!m.loaded(here)) item["presentationHint"] = "invalid";
    list.push_back(item);
    address += instruction.length;
  }
  respond(request, {{"instructions", list}});
}

}  // namespace

int serve(int input_fd, int output_fd) {
  Adapter adapter(output_fd);
  lsp::MessageReader reader;
  char block[READ_BLOCK];
  bool open = true;
  while (open) {
    pollfd fds = {input_fd, POLLIN, 0};
    int ready = ::poll(&fds, 1, adapter.running() ? 0 : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      ssize_t got = ::read(input_fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the client went away
      reader.feed(block, static_cast<std::size_t>(got));
      for (lsp::Frame frame = reader.next(); frame.kind != lsp::FrameKind::NONE && open; frame = reader.next()) {
        if (frame.kind == lsp::FrameKind::MESSAGE) open = adapter.handle(frame.body);
      }
    }
    if (open && adapter.running()) adapter.run_slice();
  }
  return 0;
}

}  // namespace dap
