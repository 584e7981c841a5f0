// Test-only control of the event-tap stand-in, for unit tests and the test
// control addon, never production code: input events sent into the chain,
// taps refused or disabled by the system, and what the chain let through to
// the applications downstream. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/event_tap/event_tap.h"

namespace korvo::platform::testing {

// Enters the chain at the HID level; each tap sees it on its own loop, so it
// arrives downstream only once every loop on the way has been served.
void postInputEvent(const Event& event);
// What passed every tap since the last call, in order.
std::vector<Event> takeDownstreamEvents();

// While set, creating a tap answers nothing.
void setEventTapsRefused(bool refused);
// Disables every enabled tap and tells each with `notice` (one of the two
// tap-disabled types) on its loop.
void disableEventTaps(EventType notice);

struct EventTapRecord {
  EventTapLocation location;
  EventTapPlacement placement;
  EventTapOptions options;
  std::uint64_t mask;
  bool enabled;
  const RunLoop* loop;  // where its source is, if anywhere
  std::optional<RunLoopMode> mode;
};
// The taps not invalidated, in chain order.
std::vector<EventTapRecord> liveEventTaps();

// Forgets what came downstream and lets taps be made again; the taps
// themselves are their owners'.
void resetEventTaps();

}  // namespace korvo::platform::testing
