// What the tools that play a party outside the system share: a line-based
// control protocol over their standard streams. Lines are read from standard
// input on the main loop and answered one whole line per write on standard
// output, so a test reading both never sees half a line. Main thread, except
// say(), which any thread may call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/runloop/run_loop.h"

namespace korvo::tools {

// Writes `line` and a newline in one write.
void say(const std::string& line);

// Feeds complete lines of standard input to `handle` and stops the main loop
// at the end of input or when `handle` answers false.
class StdinCommands {
 public:
  using Handler = std::function<bool(std::string_view line)>;

  explicit StdinCommands(Handler handle) : handle_(std::move(handle)) {}

  // Refused when epoll cannot watch standard input (a regular file,
  // /dev/null); then only signals end the run.
  void attach();

 private:
  void readAvailable();
  void finish();

  Handler handle_;
  std::string pending_;
  platform::SourceId source_ = platform::SourceId::kNoSource;
};

}  // namespace korvo::tools
