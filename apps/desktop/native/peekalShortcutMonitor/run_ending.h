// How a chordwatch run ends besides its output closing: SIGTERM and SIGINT,
// taken from the main run loop, and the parent process going away, noticed by
// a watch on a background thread. Both hand the shutdown to the main thread.
// Called on the main thread, after main() blocked both signals and before it
// runs the loop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/runloop/run_loop.h"

namespace korvo::chordwatch {

inline constexpr std::chrono::seconds kParentCheckInterval{2};

// The process that adopts orphans. A run whose parent at start is already
// this one was orphaned before it began: that id never changes, so it counts
// as a parent gone.
inline constexpr pid_t kOrphanReaper = 1;

// A source on the main loop for SIGTERM, then SIGINT, each calling
// `shutDown`; answers the sources, kept for the whole run, or nothing when
// one could not be made (the system had no descriptor for it): a run no
// signal can end must not go on. The signals must be blocked already. Their
// action is left alone: setting it to "ignore" would discard one that
// arrived during start-up.
std::optional<std::vector<platform::SourceId>> installTerminationHandlers(const std::function<void()>& shutDown);

// Every kParentCheckInterval (the first check after one interval), compares
// getppid() with `parent`; once they differ, or at the first check when
// `parent` is kOrphanReaper, runs `shutDown` on the main queue. False when the
// watch could not be started.
bool installParentMonitor(pid_t parent, std::function<void()> shutDown);

}  // namespace korvo::chordwatch
