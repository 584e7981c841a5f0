// The stand-in computer-use app run as a child process: commands written to
// its standard input, its lines collected as they come without blocking, so
// that the test's main loop runs meanwhile. Tests only; the test's thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/testing/child_process.h"

namespace korvo::computer_use_app::testing {

class AppProcess {
 public:
  explicit AppProcess(const std::vector<std::string>& arguments = {})
      : child_(COMPUTER_USE_APP, arguments, pipedBothWays()) {
    ::fcntl(child_.outputDescriptor(), F_SETFL, O_NONBLOCK);
  }

  pid_t pid() const { return child_.pid(); }
  void send(const std::string& line) { child_.writeInput(line + "\n"); }
  // Once the app is reaped its id reads -1, and kill(-1) signals every process.
  void kill() {
    if (child_.pid() <= 0) return;
    ::kill(child_.pid(), SIGKILL);
    child_.wait();
  }

  // Takes what the app wrote so far.
  void readAvailable() {
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(child_.outputDescriptor(), chunk, sizeof chunk)) > 0) {
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      lines_.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
  }

  int count(const std::string& line) const { return static_cast<int>(std::count(lines_.begin(), lines_.end(), line)); }
  bool saw(const std::string& line) const { return count(line) > 0; }
  int countStarting(const std::string& prefix) const {
    return static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  bool sawStarting(const std::string& prefix) const { return countStarting(prefix) > 0; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static korvo::testing::ChildOutput pipedBothWays() {
    auto output = korvo::testing::ChildOutput::piped();
    output.pipeStdin = true;
    return output;
  }

  korvo::testing::ChildProcess child_;
  std::string pending_;
  std::vector<std::string> lines_;
};

}  // namespace korvo::computer_use_app::testing
