// dock-host: stands in for the Dock to show a Dock tile plug-in at work, for tests and the
// walkthrough. Usage: dock-host [--appearance dark|light|WORD] OUTPUT_FOLDER PLUGIN_BUNDLE
// Reads commands from standard input (see DockHost::handleCommand) until "quit", end of
// input, SIGTERM or SIGINT; answers line by line on standard output.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/signals.h"
#include "tools/dock-host/dock_host.h"

namespace {

namespace fs = std::filesystem;
using korvo::dock_host::DockHost;
using korvo::platform::RunLoop;
using korvo::platform::SourceId;

// One write per line, so that a reader never sees half of one.
void say(const std::string& line) {
  const std::string whole = line + "\n";
  [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, whole.data(), whole.size());
}

int usage() {
  std::fputs("usage: dock-host [--appearance dark|light|WORD] OUTPUT_FOLDER PLUGIN_BUNDLE\n", stderr);
  return 2;
}

// Feeds complete lines of standard input to the host; stops the loop at "quit" or the end.
class CommandReader {
 public:
  explicit CommandReader(DockHost& host) : host_(host) {}

  // Refused when epoll cannot watch standard input (a regular file, /dev/null); then only
  // the signals end the run.
  void attach() {
    source_ = RunLoop::main().addFileDescriptorSource(STDIN_FILENO, [this] { readAvailable(); });
  }

 private:
  void readAvailable() {
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) return finish();
    pending_.append(chunk, static_cast<std::size_t>(got));
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!host_.handleCommand(line)) return finish();
    }
  }

  void finish() {
    RunLoop::main().removeSource(source_);
    RunLoop::main().stop();
  }

  DockHost& host_;
  std::string pending_;
  SourceId source_ = SourceId::kNoSource;
};

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that the loop's signal sources receive them.
  korvo::platform::blockSignals({SIGTERM, SIGINT});
  ::signal(SIGPIPE, SIG_IGN);
  // The main thread from the start: plug-in code may check for it or post to it while it loads.
  RunLoop& loop = RunLoop::main();
  loop.claimCurrentThread();

  std::string appearance = "light";
  int at = 1;
  if (at + 1 < argc && std::string_view(argv[at]) == "--appearance") {
    appearance = argv[at + 1];
    at += 2;
  }
  if (argc - at != 2) return usage();
  // Normalised, so that the plug-in finds its bundle's folders however the path was written.
  std::error_code outputError;
  std::error_code bundleError;
  const fs::path output = fs::absolute(argv[at], outputError).lexically_normal();
  const fs::path bundle = fs::absolute(argv[at + 1], bundleError).lexically_normal();
  if (outputError || bundleError || !fs::is_directory(output, outputError)) return usage();

  auto loaded = DockHost::load(bundle, output, korvo::dock_host::appearanceForWord(appearance), say);
  if (auto* reason = std::get_if<std::string>(&loaded)) {
    std::fprintf(stderr, "dock-host: %s\n", reason->c_str());
    return 1;
  }
  DockHost& host = *std::get<std::unique_ptr<DockHost>>(loaded);

  for (int signo : {SIGTERM, SIGINT}) loop.addSignalSource(signo, [&loop] { loop.stop(); });
  CommandReader commands(host);
  commands.attach();

  host.start();
  loop.run();
  return 0;
}
