/*
 * Runs a line protocol on the main loop: attach() registers standard input, readAvailable() splits
 * what arrives into lines for the handler, and finish() removes the source and stops the loop.
 */
#include "tools/support/stdin_commands.h"

#include <unistd.h>

#include <cerrno>

namespace korvo::tools {

using platform::RunLoop;

void say(const std::string& line) {
  const std::string whole = line + "\n";
  [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, whole.data(), whole.size());
}

void StdinCommands::attach() {
  source_ = RunLoop::main().addFileDescriptorSource(STDIN_FILENO, [this] { readAvailable(); });
}

void StdinCommands::readAvailable() {
  char chunk[4096];
  const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) return finish();
  pending_.append(chunk, static_cast<std::size_t>(got));
  // With "a\nb" read, only "a" is handled; "b" waits in pending_ for its newline.
  for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!handle_(line)) return finish();
  }
}

void StdinCommands::finish() {
  RunLoop::main().removeSource(source_);
  RunLoop::main().stop();
}

}  // namespace korvo::tools
