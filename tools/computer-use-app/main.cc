// computer-use-app: stands in for the computer-use app, the outside
// application whose live presentations the presentation host shows as cards;
// for tests and the walkthrough.
// Usage: computer-use-app [--bundle-id ID] [--refuse-event] [--ignore-event] [--malformed-rendezvous]
//                         [--delegate-rendezvous] [--delegate-listener] [--delegate-user UID]
// Says "ready PID" once it takes events, then reads commands from standard
// input (see ComputerUseApp::handleCommand, and "repeat COUNT LINE" in
// repeated_command.h) until "quit", end of input,
// SIGTERM or SIGINT; answers line by line on standard output.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/signals.h"
#include "tools/computer-use-app/computer_use_app.h"
#include "tools/computer-use-app/delegate_process.h"
#include "tools/computer-use-app/repeated_command.h"
#include "tools/support/stdin_commands.h"

namespace {

using korvo::computer_use_app::AppOptions;
using korvo::computer_use_app::ComputerUseApp;
using korvo::computer_use_app::DelegateOptions;
using korvo::computer_use_app::DelegateProcess;
using korvo::platform::RunLoop;

int usage() {
  std::fputs(
      "usage: computer-use-app [--bundle-id ID] [--refuse-event] [--ignore-event] [--malformed-rendezvous]\n"
      "                        [--delegate-rendezvous] [--delegate-listener] [--delegate-user UID]\n",
      stderr);
  return 2;
}

int fail(const std::string& reason) {
  std::fprintf(stderr, "computer-use-app: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  AppOptions options;
  DelegateOptions delegateOptions;
  for (int at = 1; at < argc; ++at) {
    const std::string_view flag = argv[at];
    const bool hasValue = at + 1 < argc;
    if (flag == "--bundle-id" && hasValue) {
      options.bundleIdentifier = argv[++at];
    } else if (flag == "--refuse-event") {
      options.refuseEvent = true;
    } else if (flag == "--ignore-event") {
      options.ignoreEvent = true;
    } else if (flag == "--malformed-rendezvous") {
      options.malformedRendezvous = true;
    } else if (flag == "--delegate-rendezvous") {
      options.delegateRendezvous = true;
    } else if (flag == "--delegate-listener") {
      delegateOptions.servesListener = true;
    } else if (flag == "--delegate-user" && hasValue) {
      delegateOptions.user = static_cast<uid_t>(std::strtoul(argv[++at], nullptr, 10));
    } else {
      return usage();
    }
  }

  // First, while this process has one thread.
  std::unique_ptr<DelegateProcess> delegate;
  if (options.delegateRendezvous || delegateOptions.servesListener) {
    auto started = DelegateProcess::start(delegateOptions);
    if (auto* reason = std::get_if<std::string>(&started)) return fail(*reason);
    delegate = std::move(std::get<std::unique_ptr<DelegateProcess>>(started));
  }

  korvo::platform::blockSignals({SIGTERM, SIGINT});
  ::signal(SIGPIPE, SIG_IGN);
  RunLoop& loop = RunLoop::main();
  loop.claimCurrentThread();

  auto started = ComputerUseApp::start(options, delegate.get());
  if (auto* reason = std::get_if<std::string>(&started)) return fail(*reason);
  const auto app = std::get<std::shared_ptr<ComputerUseApp>>(started);

  for (int signo : {SIGTERM, SIGINT}) loop.addSignalSource(signo, [&loop] { loop.stop(); });
  korvo::tools::StdinCommands commands([&app](std::string_view line) {
    return korvo::computer_use_app::handleRepeatedCommand(
        line, [&app](std::string_view command) { return app->handleCommand(command); });
  });
  commands.attach();
  korvo::tools::say("ready " + std::to_string(::getpid()));
  loop.run();
  return 0;
}
