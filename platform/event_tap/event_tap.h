// Event taps: a client's filter in the stream of input events. A tap sees
// each event whose type is in its mask, in chain order (HID level first,
// then the session), and an active tap may swallow it; it is served on the
// run loop its source was added to. Created and driven on one thread (the one
// whose loop serves it); events come from the system on any.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/runloop/run_loop.h"
#include "platform/window_server/event.h"

namespace korvo::platform {

enum class EventTapLocation : std::uint32_t { kHid = 0, kSession = 1, kAnnotatedSession = 2 };
enum class EventTapPlacement : std::uint32_t { kHeadInsert = 0, kTailAppend = 1 };
enum class EventTapOptions : std::uint32_t { kDefault = 0, kListenOnly = 1 };

// What an active tap does with an event; a listen-only tap always passes it.
enum class TapVerdict { kPass, kSwallow };
// `type` is the event's type, or a tap-disabled notice (then `event` carries
// nothing else).
using EventTapCallback = std::function<TapVerdict(EventType type, const Event& event)>;

struct EventTapState;

// The tap's run-loop source: the tap is served only while it is added to a loop.
class EventTapSource {
 public:
  explicit EventTapSource(std::shared_ptr<EventTapState> tap) : tap_(std::move(tap)) {}
  void addToRunLoop(RunLoop& loop, RunLoopMode mode);
  void removeFromRunLoop(RunLoop& loop, RunLoopMode mode);

 private:
  std::shared_ptr<EventTapState> tap_;
};

class EventTap {
 public:
  // Nothing when the system refuses the tap (the application lacks the
  // permission). The tap starts enabled.
  static std::shared_ptr<EventTap> create(EventTapLocation location, EventTapPlacement placement,
                                          EventTapOptions options, std::uint64_t eventsOfInterest,
                                          EventTapCallback callback);
  // Invalidates the tap.
  ~EventTap();
  EventTap(const EventTap&) = delete;
  EventTap& operator=(const EventTap&) = delete;

  std::shared_ptr<EventTapSource> createRunLoopSource();
  // A disabled tap lets every event by unseen. The system disables a tap
  // itself now and then and tells it with a notice.
  void enable(bool enabled);
  bool isEnabled() const;
  // Takes the tap out of the chain for good.
  void invalidate();

 private:
  explicit EventTap(std::shared_ptr<EventTapState> state) : state_(std::move(state)) {}
  std::shared_ptr<EventTapState> state_;
};

}  // namespace korvo::platform
