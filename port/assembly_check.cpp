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

constexpr char OBJECT_MARK = '\x1d';  // between the error file, the object file and the map file in the report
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
  if (object_file) std::fflush(object_file);
  const std::string* text = child_files->output(error_name);
  if (map_file) std::fflush(map_file);
  const std::string* object = child_files->output(object_name);
  const std::string* map = child_files->output(map_name);
  write_all(std::string(fatal ? "fatal\n" : "done\n") + (text ? *text : std::string()) + OBJECT_MARK +
            (object ? *object : std::string()) + OBJECT_MARK + (map ? *map : std::string()));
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
  std::vector<std::string> words = {"korvax", files[0].first, "-e", "-o", "-m", "-d", "-qx", chip};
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

// The first address that the Intel HEX data records write twice, or -1.
long written_twice(const std::string& hex) {
  std::vector<bool> used(0x10000, false);
  std::istringstream in(hex);
  std::string record;
  while (std::getline(in, record)) {
    if (record.size() < 11 || record[0] != ':' || record.compare(7, 2, "00") != 0) continue;
    unsigned long count = 0, address = 0;
    try {
      count = std::stoul(record.substr(1, 2), nullptr, 16);
      address = std::stoul(record.substr(3, 4), nullptr, 16);
    } catch (...) {
      continue;
    }
    for (unsigned long k = 0; k < count; ++k) {
      const unsigned long at = (address + k) & 0xFFFFu;
      if (used[at]) return static_cast<long>(at);
      used[at] = true;
    }
  }
  return -1;
}

// The map file's lines: "#name" starts a file, "AAAA  NNNNNN" ties an
// address to a line of it.
void parse_map(const std::string& text, std::vector<PlacedLine>& placed) {
  std::istringstream in(text);
  std::string line, file;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      file = line.substr(1);
      continue;
    }
    try {
      std::size_t used = 0;
      const long address = std::stol(line, &used, 16);
      placed.push_back({file, std::stoul(line.substr(used)), address});
    } catch (...) {
      continue;
    }
  }
}

}  // namespace

bool assemble_in_memory(const std::vector<std::pair<std::string, std::string>>& files, const std::string& chip,
                        std::vector<AssemblyError>& errors, long& twice, std::vector<PlacedLine>& placed) {
  twice = -1;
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
  const std::size_t mark = text.find(OBJECT_MARK);
  parse(text.substr(0, mark), errors);
  if (mark == std::string::npos) return true;
  const std::size_t map_mark = text.find(OBJECT_MARK, mark + 1);
  twice = written_twice(text.substr(mark + 1, map_mark == std::string::npos ? std::string::npos : map_mark - mark - 1));
  if (map_mark != std::string::npos) parse_map(text.substr(map_mark + 1), placed);
  return true;
}
