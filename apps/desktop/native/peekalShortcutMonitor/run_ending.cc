#include "apps/desktop/native/peekalShortcutMonitor/run_ending.h"

#include <unistd.h>

#include <csignal>
#include <thread>
#include <utility>

#include "platform/runloop/global_queue.h"
#include "platform/runloop/main_queue.h"

namespace korvo::chordwatch {

// Stops at the first failure. If the SIGINT source fails, the SIGTERM source already added is not
// returned.
std::optional<std::vector<platform::SourceId>> installTerminationHandlers(const std::function<void()>& shutDown) {
  std::vector<platform::SourceId> sources;
  for (int signo : {SIGTERM, SIGINT}) {
    const platform::SourceId source = platform::RunLoop::main().addSignalSource(signo, shutDown);
    if (source == platform::SourceId::kNoSource) return std::nullopt;
    sources.push_back(source);
  }
  return sources;
}

bool installParentMonitor(pid_t parent, std::function<void()> shutDown) {
  return platform::dispatchGlobalAsync([parent, shutDown = std::move(shutDown)] {
    // The sleep comes before each check, so even a parent that is already kOrphanReaper ends the
    // run only after one interval.
    do {
      std::this_thread::sleep_for(kParentCheckInterval);
    } while (parent != kOrphanReaper && ::getppid() == parent);
    // Posted to the main queue, so shutDown never runs on this background thread.
    platform::post(shutDown);
  });
}

}  // namespace korvo::chordwatch
