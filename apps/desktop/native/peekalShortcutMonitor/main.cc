// chordwatch: started by the host app to hear of a both-sides modifier chord.
// Writes "ready" once it monitors, then "down" and "up" for each chord, and
// ends on SIGTERM or SIGINT, when its parent goes, or when its output is
// closed (status 0); 1 when the system refuses the flags-changed monitor, or
// the run's loop, signal sources or parent watch; 2 for help and usage
// errors.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "apps/desktop/native/peekalShortcutMonitor/line_writer.h"
#include "apps/desktop/native/peekalShortcutMonitor/modifier_pair_monitor_session.h"
#include "apps/desktop/native/peekalShortcutMonitor/monitor_options.h"
#include "apps/desktop/native/peekalShortcutMonitor/run_ending.h"
#include "platform/event_monitors/global_event_monitor.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/signals.h"
#include "platform/window_server/application.h"

namespace korvo::chordwatch {
namespace {

class GlobalEventMonitors final : public EventMonitors {
 public:
  std::optional<Token> add(std::uint64_t mask, Handler handler) override {
    const auto monitor = platform::addGlobalMonitorForEvents(mask, std::move(handler));
    if (!monitor) return std::nullopt;
    return monitor->id;
  }
  void remove(Token token) override { platform::removeMonitor({token}); }
};

// An output line; a reader that is gone ends the run.
void writeOutput(std::string_view line) {
  if (writeLine(STDOUT_FILENO, line) == WriteResult::kClosed) std::exit(0);
}

void writeDebug(std::string_view line) { writeLine(STDERR_FILENO, line); }

[[noreturn]] void usageExit(const UsageExit& usage) {
  if (usage.message) writeLine(STDERR_FILENO, *usage.message);
  writeLine(STDERR_FILENO, kUsageLine);
  std::exit(2);
}

}  // namespace
}  // namespace korvo::chordwatch

int main(int argc, char** argv) {
  using namespace korvo::chordwatch;
  // Read first, so that a parent gone before the watch starts is noticed too.
  const pid_t parent = ::getppid();
  // Before any thread exists, so every thread inherits the mask and the
  // signals wait for the loop's sources, even when they come during start-up.
  korvo::platform::blockSignals({SIGTERM, SIGINT});

  const char* debugSwitch = std::getenv("REZUZADI_PEEKAL_MONITOR_DEBUG");
  const bool debugLoggingEnabled = debugSwitch != nullptr && std::string_view(debugSwitch) == "1";
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedCommandLine parsed = parseOptions(arguments);
  if (const auto* usage = std::get_if<UsageExit>(&parsed)) usageExit(*usage);
  if (std::holds_alternative<RequestPermission>(parsed)) {
    writeLine(STDOUT_FILENO, "ready");
    return 0;
  }
  const MonitorOptions options = std::get<MonitorOptions>(parsed);

  // Everything below runs on the main loop: without descriptors for it
  // nothing can be monitored, which fails the run as a refused monitor does.
  try {
    korvo::platform::RunLoop::main();
  } catch (const korvo::platform::ResourcesUnavailable&) {
    return 1;
  }
  korvo::platform::Application& app = korvo::platform::Application::shared();
  app.setActivationPolicy(korvo::platform::ActivationPolicy::kAccessory);
  // Leaked with the monitors: exit() may come from inside a handler.
  static auto* const monitors = new GlobalEventMonitors;
  static auto* const session = new std::shared_ptr<ModifierPairMonitorSession>(
      std::make_shared<ModifierPairMonitorSession>(
          options.key, *monitors,
          SessionOutput{writeOutput, debugLoggingEnabled ? std::function<void(std::string_view)>(writeDebug)
                                                         : nullptr}));
  if (!(*session)->start()) return 1;

  const auto shutDownMonitor = [] {
    (*session)->stop();
    korvo::platform::Application::shared().terminate();
  };
  // Before "ready", which promises a run that ends when told to: one the
  // system gives no signal source or no thread for the parent watch could
  // not, and fails as a refused monitor does.
  static const auto signalSources = installTerminationHandlers(shutDownMonitor);
  if (!signalSources || !installParentMonitor(parent, shutDownMonitor)) return 1;
  writeOutput("ready");
  app.run();
  return 0;
}
