// The korvax-lsp program run as a client runs it: its standard input and
// output are pipes; the test writes raw bytes and reads framed messages with
// a time limit, so that a hang fails the test instead of stopping it.
#pragma once
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>

#include "lsp/protocol.h"

// Owns the child process and the test's ends of both pipes, which is why it can't be copied: two
// destructors would close the same descriptors. The usual order is initialize(), then requests and
// notifications, then close_input() and wait_for_exit().
class ServerProcess {
 public:
  static constexpr int TIMEOUT_MS = 20000;

  ServerProcess() {
    int to_server[2];
    int from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) return;
    pid_ = ::fork();
    // The child closes its copies of the test's ends before the exec. If it kept the write end of
    // its own input, it would not see end of input after close_input(). A failed exec ends with
    // status 127, which wait_for_exit() then returns.
    if (pid_ == 0) {
      ::dup2(to_server[0], STDIN_FILENO);
      ::dup2(from_server[1], STDOUT_FILENO);
      ::close(to_server[1]);
      ::close(from_server[0]);
      ::execl(KORVAX_LSP_BINARY, "korvax-lsp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_server[0]);
    ::close(from_server[1]);
    // The parent has just closed its copies of the child's ends; with its own write end of the
    // output pipe still open, read() would not report the end of the stream when the server exits.
    input_ = to_server[1];
    output_ = from_server[0];
    // Makes a write to a server that has gone fail with an error instead of killing the test
    // process. It is set after the fork because an ignored signal stays ignored across an exec.
    std::signal(SIGPIPE, SIG_IGN);
  }
  // Kills and reaps a child whose status was not collected. The test for pid_ > 0 matters: kill()
  // with -1 would signal all processes it may reach.
  ~ServerProcess() {
    close_input();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // A failed ASSERT leaves only this function, so the calling test runs on with the failure
  // recorded.
  void write_raw(const std::string& bytes) {
    ASSERT_TRUE(lsp::write_all(input_, bytes)) << "the server closed its input";
  }
  void send(const lsp::Json& message) { write_raw(lsp::frame_message(message)); }
  void request(int id, const std::string& method, const lsp::Json& params = lsp::Json::object()) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void notify(const std::string& method, const lsp::Json& params = lsp::Json::object()) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // clang-format off
  void initialize(const std::string& root = "/tmp", const lsp::Json& options = nullptr) {
    lsp::Json params = {{"processId", nullptr}, {"rootUri", "file://" + root}, {"capabilities", lsp::Json::object()}};
    // Null options leave the key out of the message altogether.
    if (!options.is_null()) params["initializationOptions"] = options;
    request(0, "initialize", params);
    // Takes the very next message without looking at its id, so the server must send nothing
    // before this reply. If the assertion fails, "initialized" is not sent.
    std::optional<lsp::Json> reply = receive();
    ASSERT_TRUE(reply && reply->contains("result")) << (reply ? reply->dump() : "no reply");
    notify("initialized");
  }
  // clang-format on

  // The next message, or none when none came in time or the stream ended.
  std::optional<lsp::Json> receive(int timeout_ms = TIMEOUT_MS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // Buffered bytes are tried before the clock and the pipe, since one read can bring several
      // messages. A message already complete is thus returned even with a time limit of 0.
      lsp::Frame frame = reader_.next();
      if (frame.kind == lsp::FrameKind::MESSAGE) return lsp::Json::parse(frame.body);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd wait_for{output_, POLLIN, 0};
      // A timeout and an interrupted poll both go round the loop again, where the deadline
      // decides.
      if (::poll(&wait_for, 1, static_cast<int>(left.count())) <= 0) continue;
      char block[65536];
      ssize_t got = ::read(output_, block, sizeof block);
      if (got <= 0) return std::nullopt;
      reader_.feed(block, static_cast<std::size_t>(got));
    }
  }
  // The next message with this id, skipping notifications.
  std::optional<lsp::Json> response(int id) {
    // Messages passed over here are dropped, including diagnostics that arrive before the
    // response. The time limit starts afresh for each message received.
    for (;;) {
      std::optional<lsp::Json> message = receive();
      if (!message) return message;
      if (message->contains("id") && (*message)["id"] == id) return message;
    }
  }
  // The next diagnostics published for `uri`.
  std::optional<lsp::Json> diagnostics(const std::string& uri) {
    // Drops other messages, responses too, so read a pending response before calling this if the
    // server sends it first.
    for (;;) {
      std::optional<lsp::Json> message = receive();
      if (!message) return message;
      if (message->value("method", "") == "textDocument/publishDiagnostics" && (*message)["params"]["uri"] == uri)
        return (*message)["params"]["diagnostics"];
    }
  }

  void close_input() {
    // The -1 makes a second call harmless, as when the destructor follows a test that closed the
    // input itself.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // The exit status, or -1 when the program did not end in time.
  int wait_for_exit(int timeout_ms = TIMEOUT_MS) {
    // A child can be reaped only once, so later calls answer from the stored status.
    if (status_) return *status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        // Death by a signal is told apart as in a shell: SIGKILL, signal 9, gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return *status_;
      }
      ::usleep(2000);
    }
    // status_ stays empty here, so the destructor still kills the child.
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::optional<int> status_;
  // Keeps bytes read past the returned message for the next receive().
  lsp::MessageReader reader_;
};
