/*
 * Keeps the process's pending events in a deque behind one mutex that each call holds for its
 * whole length. Events are found by type mask with a linear search from the front, and peek and
 * take search the same way; push only appends, so only a take or a clear between a peek and a take
 * with the same mask can change what the take finds.
 */
#include "platform/window_server/event_queue.h"

#include <algorithm>

namespace korvo::platform {
namespace {

// eventMaskOf gives 0 for types past bit 63, so the tap notices match no mask, not even kAnyEvent.
bool takes(std::uint64_t mask, const Event& event) { return (mask & eventMaskOf(event.type)) != 0; }

}  // namespace

void EventQueue::push(const Event& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

std::optional<Event> EventQueue::peek(std::uint64_t mask) const {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(events_.begin(), events_.end(), [mask](const Event& e) { return takes(mask, e); });
  if (found == events_.end()) return std::nullopt;
  return *found;
}

std::optional<Event> EventQueue::take(std::uint64_t mask) {
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(events_.begin(), events_.end(), [mask](const Event& e) { return takes(mask, e); });
  if (found == events_.end()) return std::nullopt;
  const Event event = *found;
  // Erasing from the middle keeps the order of the events that remain.
  events_.erase(found);
  return event;
}

void EventQueue::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace korvo::platform
