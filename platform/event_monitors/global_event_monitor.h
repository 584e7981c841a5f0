// Global event monitors: a process watches input meant for other
// applications, as a background helper does, through the input server of the
// user's session. Handlers run on the main thread, from the main run loop.
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/window_server/event.h"

namespace korvo::platform {

// An installed monitor, to remove it with.
struct GlobalMonitor {
  std::uint64_t id = 0;
};

using GlobalMonitorHandler = std::function<void(const Event& event)>;

// How long an add waits for the server's answer before it counts as refused.
inline constexpr std::chrono::seconds kMonitorAnswerWait{2};

// Calls `handler` for each event of a type in `mask` from now on. Nothing when
// the system refuses: no input server, or it said no, or did not answer in
// time. Events that come while it waits for the answer are kept and handed
// out afterwards, not dropped.
std::optional<GlobalMonitor> addGlobalMonitorForEvents(std::uint64_t mask,
                                                       GlobalMonitorHandler handler);
// The handler is never called again.
void removeMonitor(GlobalMonitor monitor);

}  // namespace korvo::platform
