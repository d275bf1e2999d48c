// The key prompt on a real terminal: korvax runs under a pseudo-terminal,
// ends through a fatal error and must show the prompt at column 35 of row 25,
// wait for one key, wipe the prompt and put the cursor back.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The prompt and the wipe, as the terminal receives them.
const std::string PROMPT_SHOWN =
    "\x1b"
    "7"
    "\x1b[25;35H"
    "Press Any Key to Continue";
const std::string PROMPT_WIPED = "\x1b[25;35H" + std::string(25, ' ') +
                                 "\x1b"
                                 "8";

// Appends what the terminal shows until `done` holds, the program closes its
// side, or the deadline passes. False only at the deadline.
template <typename Done>
bool read_until(int master, std::string& shown, Clock::time_point deadline, Done done) {
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char block[4096];
    ssize_t got = ::read(master, block, sizeof block);
    if (got <= 0) return true;  // EIO: the program has ended
    shown.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

// Waits for the program's end until the deadline, then kills it.
int wait_bounded(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    ::usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeyPrompt, OnATerminalTheFatalEndWaitsForOneKeyAndWipesThePrompt) {
  // The 65536th label fills the table: a fatal error that reads nothing from
  // standard input, which is the terminal here.
  std::string dir = make_temp_dir("korvax-prompt");
  std::string text;
  for (int i = 0; i < 65536; ++i) text += "l" + std::to_string(i) + ":\n";
  write_file(dir + "/s.asm", text);

  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0) << "no pseudo-terminal";
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(KORVAX_BINARY, KORVAX_BINARY, "s.asm", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  std::string shown;
  bool prompted = read_until(master, shown, deadline, [&] { return shown.find(PROMPT_SHOWN) != std::string::npos; });
  if (!prompted || shown.find(PROMPT_SHOWN) == std::string::npos) {
    wait_bounded(child, Clock::now());
    FAIL() << "no prompt; the terminal showed:\n" << shown;
  }
  // The terminal turns \n into \r\n.
  const std::string ending = "\npass 1\r\nError: hash table full\r\nProgram terminates\r\n" + PROMPT_SHOWN;
  EXPECT_TRUE(shown.size() >= ending.size() && shown.compare(shown.size() - ending.size(), ending.size(), ending) == 0)
      << "the terminal showed:\n"
      << shown;

  // The key goes in once the program reads without echo, so that an echo
  // would be the program's fault; until then the program must wait.
  const Clock::time_point echo_deadline = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < echo_deadline) {
    termios mode{};
    if (::tcgetattr(master, &mode) != 0 || !(mode.c_lflag & ECHO)) break;
    ::usleep(10000);
  }
  ::usleep(200000);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the program ended without waiting for a key";
  const std::size_t before_key = shown.size();
  EXPECT_EQ(::write(master, "k", 1), 1);

  read_until(master, shown, deadline, [] { return false; });
  EXPECT_EQ(wait_bounded(child, deadline), 1);
  EXPECT_EQ(shown.substr(before_key), PROMPT_WIPED) << "after the key (no echo, nothing else)";
  ::close(master);
  std::filesystem::remove_all(dir);
}

}  // namespace
