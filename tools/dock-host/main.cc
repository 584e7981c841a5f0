// dock-host: stands in for the Dock to show a Dock tile plug-in at work, for tests and the
// walkthrough. Usage: dock-host [--appearance dark|light|WORD] OUTPUT_FOLDER PLUGIN_BUNDLE
// Reads commands from standard input (see DockHost::handleCommand) until "quit", end of
// input, SIGTERM or SIGINT; answers line by line on standard output.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/signals.h"
#include "tools/dock-host/dock_host.h"
#include "tools/support/stdin_commands.h"

namespace {

namespace fs = std::filesystem;
using korvo::dock_host::DockHost;
using korvo::platform::RunLoop;

int usage() {
  std::fputs("usage: dock-host [--appearance dark|light|WORD] OUTPUT_FOLDER PLUGIN_BUNDLE\n", stderr);
  return 2;
}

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

  auto loaded = DockHost::load(bundle, output, korvo::dock_host::appearanceForWord(appearance), korvo::tools::say);
  if (auto* reason = std::get_if<std::string>(&loaded)) {
    std::fprintf(stderr, "dock-host: %s\n", reason->c_str());
    return 1;
  }
  DockHost& host = *std::get<std::unique_ptr<DockHost>>(loaded);

  for (int signo : {SIGTERM, SIGINT}) loop.addSignalSource(signo, [&loop] { loop.stop(); });
  korvo::tools::StdinCommands commands([&host](std::string_view line) { return host.handleCommand(line); });
  commands.attach();

  host.start();
  loop.run();
  return 0;
}
