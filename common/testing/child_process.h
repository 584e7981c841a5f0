// Test-only: a program run as a child process with this process's environment,
// its output read line by line through a pipe or sent to files, and its end
// awaited. For tests that play another process; one thread at a time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace korvo::testing {

// Where the child's standard streams go: the test's own by default.
struct ChildOutput {
  // Standard output into a pipe, read with ChildProcess::readLine().
  static ChildOutput piped() {
    ChildOutput output;
    output.pipeStdout = true;
    return output;
  }
  // Each into a file, created 0600 or truncated.
  static ChildOutput toFiles(std::string stdoutFile, std::string stderrFile) {
    ChildOutput output;
    output.stdoutFile = std::move(stdoutFile);
    output.stderrFile = std::move(stderrFile);
    return output;
  }

  bool pipeStdout = false;
  // Standard input from a pipe, written with ChildProcess::writeInput().
  bool pipeStdin = false;
  std::string stdoutFile;  // when named
  std::string stderrFile;
};

// The next line from `descriptor`, or what came before 10 s without a byte or
// the end of its output.
inline std::string readLine(int descriptor) {
  std::string line;
  char byte = 0;
  pollfd readable{descriptor, POLLIN, 0};
  while (::poll(&readable, 1, 10'000) == 1 && ::read(descriptor, &byte, 1) == 1 && byte != '\n') {
    line += byte;
  }
  return line;
}

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const ChildOutput& output = {}) {
    int pipe[2] = {-1, -1};
    int input[2] = {-1, -1};
    if (output.pipeStdout && ::pipe2(pipe, O_CLOEXEC) != 0) return;
    if (output.pipeStdin && ::pipe2(input, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output.pipeStdout) posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    if (output.pipeStdin) posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!output.stdoutFile.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.stdoutFile.c_str(), flags, 0600);
    }
    if (!output.stderrFile.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.stderrFile.c_str(), flags, 0600);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipe[1] >= 0) ::close(pipe[1]);
    if (input[0] >= 0) ::close(input[0]);
    output_ = pipe[0];
    input_ = input[1];
  }
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        output_(std::exchange(other.output_, -1)),
        input_(std::exchange(other.input_, -1)),
        status_(other.status_) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  // A child still running is killed, so that a failed test leaves none behind.
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap(0);
    }
    if (output_ >= 0) ::close(output_);
    if (input_ >= 0) ::close(input_);
  }

  // False when the program could not be started; wait() then answers -1.
  bool started() const { return pid_ > 0 || status_ != -1; }
  // While it runs and has not been waited for; -1 after.
  pid_t pid() const { return pid_; }
  // Closes our end of a piped output, as a reader that goes away does.
  void closeOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

  // Writes `text` whole to a piped input; false when the child no longer reads it
  // (the caller ignores SIGPIPE).
  bool writeInput(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    return true;
  }

  // A piped output's descriptor, for callers that read it as it comes.
  int outputDescriptor() const { return output_; }

  // The next line of a piped output, as readLine(int) reads it.
  std::string readLine() { return testing::readLine(output_); }

  // True once the child has ended, without waiting; wait() then answers at once.
  bool hasEnded() {
    if (pid_ > 0) reap(WNOHANG);
    return pid_ <= 0;
  }

  // Waits for the end: the exit status, 128 + the number of the signal that
  // ended it, or -1 when it never started.
  int wait() {
    if (pid_ > 0) reap(0);
    return status_;
  }

 private:
  void reap(int options) {
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = ::waitpid(pid_, &status, options);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return;  // still running
    pid_ = -1;
    if (reaped > 0) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  int status_ = -1;
};

}  // namespace korvo::testing
