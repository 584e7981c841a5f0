// The events waiting for this process, in the order they came. Application
// posts into it from any thread and takes from it on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/window_server/event.h"

namespace korvo::platform {

class EventQueue {
 public:
  void push(const Event& event);
  // The first event whose type `mask` takes, left in the queue.
  std::optional<Event> peek(std::uint64_t mask) const;
  // The first event whose type `mask` takes, out of the queue; the events
  // before it stay.
  std::optional<Event> take(std::uint64_t mask);
  void clear();

  static constexpr std::uint64_t kAnyEvent = ~std::uint64_t{0};

 private:
  mutable std::mutex mutex_;
  std::deque<Event> events_;
};

}  // namespace korvo::platform
