/*
 * Gives tests file access, child processes with captured output, console capture and symbol entry.
 * Scratch folders from make_temp_dir carry both kinds of capture: run_program sends a child's
 * streams to files there, and ConsoleCapture points this process's console at one. Both read the
 * text back through read_file and then remove file and folder. The symbol helpers act on the
 * global tables and the case option in force at the call.
 */
#include "support/test_support.h"

#include "driver/console.h"
#include "driver/options.h"
#include "symbols/symbol_table.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::map<int, int> intel_hex_bytes(const std::string& hex) {
  std::map<int, int> bytes;
  std::istringstream lines(hex);
  std::string line;
  while (std::getline(lines, line)) {
    // Eleven characters is the shortest record: colon, count, address, type and checksum with no
    // data. For ":02010000AABB98" the count is 2 and the address 100h, so AAh lands at 100h and
    // BBh at 101h.
    if (line.size() < 11 || line[0] != ':' || line.substr(7, 2) != "00") continue;
    int count = std::stoi(line.substr(1, 2), nullptr, 16);
    int address = std::stoi(line.substr(3, 4), nullptr, 16);
    for (int i = 0; i < count; ++i) bytes[address + i] = std::stoi(line.substr(9 + 2 * i, 2), nullptr, 16);
  }
  return bytes;
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

std::string make_temp_dir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy. On failure
  // the result is an empty string.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return {};
  return buffer.data();
}

RunResult run_program(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                      const std::string& input_path) {
  // Output goes to files, not pipes, so the parent can wait first and read afterwards without a
  // full pipe blocking the child.
  std::string capture_dir = make_temp_dir("korvax-out");
  std::string output_path = capture_dir + "/output";
  std::string errors_path = capture_dir + "/errors";
  pid_t child = ::fork();
  if (child == 0) {
    // The change of folder comes first, so a relative program or input path is resolved inside
    // `dir`.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int input = ::open(input_path.empty() ? "/dev/null" : input_path.c_str(), O_RDONLY);
    if (!input_path.empty()) {
      // A stream, read once: a file that names /dev/stdin gets its lines only
      // the first time it is opened, as from a shell pipe.
      int pipe_ends[2];
      if (::pipe(pipe_ends) != 0) ::_exit(126);
      // A second process feeds the pipe, because this one is about to become the program. The
      // write end must be closed here too, or the reader would never see end of file.
      if (::fork() == 0) {
        ::close(pipe_ends[0]);
        char block[4096];
        ssize_t got;
        while ((got = ::read(input, block, sizeof block)) > 0)
          if (::write(pipe_ends[1], block, static_cast<std::size_t>(got)) != got) break;
        ::_exit(0);
      }
      ::close(pipe_ends[1]);
      ::close(input);
      input = pipe_ends[0];
    }
    int output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(input, 0);
    ::dup2(output, 1);
    int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(errors, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  RunResult result;
  // A child killed by signal 11 gives -11, which no exit status can equal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.output = read_file(output_path);
  result.errors = read_file(errors_path);
  std::remove(output_path.c_str());
  std::remove(errors_path.c_str());
  ::rmdir(capture_dir.c_str());
  return result;
}

ConsoleCapture::ConsoleCapture() : dir_(make_temp_dir("korvax-console")) {
  if (!console_redirect_to((dir_ + "/console").c_str())) std::abort();
}

ConsoleCapture::~ConsoleCapture() {
  console_reset();
  std::remove((dir_ + "/console").c_str());
  ::rmdir(dir_.c_str());
}

std::string ConsoleCapture::text() {
  // Text still in the stream's buffer would be absent from the file.
  std::fflush(console_stream());
  return read_file(dir_ + "/console");
}

std::string ConsoleCapture::take() {
  std::string all = text();
  // After "ab" was taken, a file holding "abc" yields "c". The clamp keeps substr from throwing if
  // the file has become shorter.
  std::string fresh = all.substr(taken_ < all.size() ? taken_ : all.size());
  taken_ = all.size();
  return fresh;
}

int define_label(const std::string& name, std::uint16_t value) {
  // The table takes a mutable char pointer, hence the local copy.
  std::string buffer = name;
  return labels.insert_label(buffer.data(), value, case_sensitive);
}

int define_equate(const std::string& name, const std::string& text) {
  std::string name_buffer = name;
  std::string text_buffer = text;
  return equates.insert_equate(name_buffer.data(), text_buffer.data(), case_sensitive);
}
