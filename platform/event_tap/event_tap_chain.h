// Inside the event-tap stand-in: the chain of taps, the events that came
// through it, and what the testing side sets. Only platform/event_tap and
// its testing side include it; any thread, one lock for all of it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/event_tap/event_tap.h"

namespace korvo::platform {

struct EventTapState {
  EventTapLocation location;
  EventTapPlacement placement;
  EventTapOptions options;
  std::uint64_t mask;
  EventTapCallback callback;
  // Chain order within the location: head insertions count down, tail
  // appends up.
  std::int64_t rank = 0;
  bool enabled = true;
  bool valid = true;
  RunLoop* loop = nullptr;
  std::optional<RunLoopMode> mode = std::nullopt;
};

class EventTapChain {
 public:
  using ChainKey = std::pair<std::uint32_t, std::int64_t>;  // location, rank

  static EventTapChain& shared();

  std::shared_ptr<EventTapState> insert(EventTapState tap);
  void setEnabled(EventTapState& tap, bool enabled);
  bool isEnabled(const EventTapState& tap);
  void invalidate(EventTapState& tap);
  void setLoop(EventTapState& tap, RunLoop* loop, std::optional<RunLoopMode> mode,
               const RunLoop* onlyIfOn);

  // The testing side.
  void post(const Event& event);
  void disableAll(EventType notice);
  std::vector<Event> takeDownstream();
  std::vector<EventTapState> liveTaps();
  void setRefused(bool refused);
  void reset();

 private:
  EventTapChain() = default;
  // Hands `event` to the first serving tap after `after` in chain order, or
  // downstream when none is left.
  void forward(const Event& event, std::optional<ChainKey> after);

  std::mutex mutex_;
  std::vector<std::weak_ptr<EventTapState>> taps_;
  std::int64_t nextHead_ = -1;
  std::int64_t nextTail_ = 1;
  std::vector<Event> downstream_;
  bool refused_ = false;
};

}  // namespace korvo::platform
