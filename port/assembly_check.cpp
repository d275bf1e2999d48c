#include "port/assembly_check.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "driver/console.h"
#include "driver/memory_file_system.h"
#include "driver/options.h"
#include "driver/run.h"

namespace {

int report_fd = -1;
MemoryFileSystem* child_files = nullptr;

void write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(report_fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
}

// The child's report: the error file as far as it got; a fatal end first
// says so on a line of its own.
[[noreturn]] void report(bool fatal) {
  if (error_file) std::fflush(error_file);
  const std::string* text = child_files->output(error_name);
  write_all(std::string(fatal ? "fatal\n" : "done\n") + (text ? *text : std::string()));
  ::_exit(0);
}

void fatal_end(int) { report(true); }

[[noreturn]] void run_child(const std::vector<std::pair<std::string, std::string>>& files, const std::string& chip) {
  const int nothing = ::open("/dev/null", O_RDWR);
  if (nothing >= 0) {
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
  }
  static MemoryFileSystem memory;
  child_files = &memory;
  for (const auto& [name, text] : files) memory.add_file(name, text);
  memory.install();
  set_program_end_hook(fatal_end);
  // -d makes the error file name every faulty line.
  std::vector<std::string> words = {"korvax", files[0].first, "-e", "-d", "-qx", chip};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  (void)run_assembler(static_cast<int>(words.size()), argv.data());
  report(false);
}

// "name \t line \t reading line message" lines of the error file.
void parse(const std::string& text, std::vector<AssemblyError>& errors) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  if (line == "fatal") errors.push_back({"", 0, "korvax ends its run on the converted program"});
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    const std::size_t second = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (second == std::string::npos) continue;
    std::string name = line.substr(0, tab);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::size_t number = 0;
    try {
      number = std::stoul(line.substr(tab + 1, second - tab - 1));
    } catch (...) {
      continue;
    }
    std::size_t message = line.find_first_not_of(" 0123456789", second + 1);
    errors.push_back({name, number, message == std::string::npos ? "" : line.substr(message)});
  }
}

}  // namespace

bool assemble_in_memory(const std::vector<std::pair<std::string, std::string>>& files, const std::string& chip,
                        std::vector<AssemblyError>& errors) {
  if (files.empty()) return false;
  int ends[2];
  if (::pipe(ends) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    report_fd = ends[1];
    run_child(files, chip);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return false;
  }
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(ends[0], block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (text.empty()) return false;
  parse(text, errors);
  return true;
}
