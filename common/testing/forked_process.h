// Test-only: another process forked from the test, which answers each line sent
// to it with the line `serve` makes of it. It keeps the test's memory as it was
// at the fork, so a test can have another process act at chosen moments, and it
// never hangs the test: an answer is awaited for a bounded time. One thread at a
// time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace korvo::testing {

class ForkedProcess {
 public:
  // `serve` gets each request without its newline and answers one line; the
  // process ends when the test closes its side or goes away.
  explicit ForkedProcess(const std::function<std::string(const std::string&)>& serve) {
    int requests[2] = {-1, -1};
    int answers[2] = {-1, -1};
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      std::string request;
      for (char byte = 0; ::read(requests[0], &byte, 1) == 1;) {
        if (byte != '\n') {
          request += byte;
          continue;
        }
        const std::string answer = serve(std::exchange(request, {})) + "\n";
        if (::write(answers[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
      }
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
  }
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;
  ~ForkedProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (requests_ >= 0) ::close(requests_);
    if (answers_ >= 0) ::close(answers_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends one request, which must not be empty or hold a newline.
  bool send(const std::string& request) {
    const std::string line = request + "\n";
    return ::write(requests_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  // The next answer, or nothing when none came whole within `limit`; the process
  // is left as it is.
  std::optional<std::string> answer(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (char byte = 0;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{answers_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count()) + 1) != 1) return std::nullopt;
      if (::read(answers_, &byte, 1) != 1) return std::nullopt;
      if (byte == '\n') return line;
      line += byte;
    }
  }

  std::optional<std::string> ask(const std::string& request,
                                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!send(request)) return std::nullopt;
    return answer(limit);
  }

  // True once the process has stopped (SIGSTOP or the like) within `limit`.
  bool waitUntilStopped(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      int status = 0;
      const pid_t changed = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
      if (changed == pid_) return WIFSTOPPED(status);
      if (changed < 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  void signal(int number) { ::kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int requests_ = -1;
  int answers_ = -1;
};

}  // namespace korvo::testing
