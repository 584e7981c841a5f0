/*
 * Keeps the process's tap chain and walks each event through it one tap at a time. Taps are held
 * weakly and ordered by location, then rank. An event goes to the loop of the first matching tap;
 * if that tap passes it, the next tap after the same key is looked up. When no tap is left, the
 * event lands in the downstream list. One mutex guards the list, each tap's state and the
 * downstream events, and callbacks run outside it.
 */
#include "platform/event_tap/event_tap_chain.h"

#include <algorithm>
#include <utility>

namespace korvo::platform {
namespace {

EventTapChain::ChainKey keyOf(const EventTapState& tap) {
  // Location is compared first, so every HID tap precedes every session tap whatever their ranks.
  return {static_cast<std::uint32_t>(tap.location), tap.rank};
}

}  // namespace

EventTapChain& EventTapChain::shared() {
  // Leaked: deliveries may still be queued while the process exits.
  static auto* const chain = new EventTapChain;
  return *chain;
}

std::shared_ptr<EventTapState> EventTapChain::insert(EventTapState tap) {
  std::lock_guard lock(mutex_);
  if (refused_) return nullptr;
  // Head inserts take ever lower ranks and tail appends ever higher ones. Of two head inserts, the
  // later one comes first; of two tail appends, the later one comes last.
  tap.rank = tap.placement == EventTapPlacement::kHeadInsert ? nextHead_-- : nextTail_++;
  auto state = std::make_shared<EventTapState>(std::move(tap));
  // The chain does not keep taps alive; expired entries are pruned here, on each insert.
  std::erase_if(taps_, [](const auto& weak) { return weak.expired(); });
  taps_.push_back(state);
  return state;
}

void EventTapChain::setEnabled(EventTapState& tap, bool enabled) {
  std::lock_guard lock(mutex_);
  // Once invalidated, a tap stays disabled.
  if (tap.valid) tap.enabled = enabled;
}

bool EventTapChain::isEnabled(const EventTapState& tap) {
  std::lock_guard lock(mutex_);
  return tap.enabled;
}

void EventTapChain::invalidate(EventTapState& tap) {
  std::lock_guard lock(mutex_);
  tap.valid = false;
  tap.enabled = false;
}

void EventTapChain::setLoop(EventTapState& tap, RunLoop* loop, std::optional<RunLoopMode> mode,
                            const RunLoop* onlyIfOn) {
  std::lock_guard lock(mutex_);
  if (onlyIfOn != nullptr && tap.loop != onlyIfOn) return;
  tap.loop = loop;
  tap.mode = mode;
}

// Picks the lowest-keyed tap that is valid, enabled, on a loop, takes the event's type and lies
// strictly after `after`.
void EventTapChain::forward(const Event& event, std::optional<ChainKey> after) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<EventTapState> next;
  for (const auto& weak : taps_) {
    auto tap = weak.lock();
    if (!tap || !tap->valid || !tap->enabled || tap->loop == nullptr ||
        (tap->mask & eventMaskOf(event.type)) == 0 || (after && keyOf(*tap) <= *after)) {
      continue;
    }
    if (!next || keyOf(*tap) < keyOf(*next)) next = std::move(tap);
  }
  if (!next) {
    downstream_.push_back(event);
    return;
  }
  // The key is captured so that, even if the tap dies before delivery, the walk resumes right
  // after its place. Capturing `this` relies on the chain never being destroyed.
  next->loop->post([this, weak = std::weak_ptr<EventTapState>(next), event, key = keyOf(*next)] {
    const auto tap = weak.lock();
    bool serves = false;
    if (tap) {
      std::lock_guard stateLock(mutex_);
      // The lock is released before the callback runs, so a callback may enable, disable or
      // invalidate taps without deadlocking on the chain.
      serves = tap->valid && tap->enabled;
    }
    // A tap gone or disabled meanwhile lets the event by.
    const TapVerdict verdict = serves ? tap->callback(event.type, event) : TapVerdict::kPass;
    // A listen-only tap's kSwallow is ignored; only an active tap that still serves can stop the
    // event.
    if (verdict == TapVerdict::kPass || !serves || tap->options == EventTapOptions::kListenOnly) {
      forward(event, key);
    }
  });
}

void EventTapChain::post(const Event& event) { forward(event, std::nullopt); }

// Disables each enabled tap. Each such tap on a loop is also posted a notice event carrying only
// the notice type, delivered as long as the tap is still valid even though it is now disabled.
void EventTapChain::disableAll(EventType notice) {
  std::lock_guard lock(mutex_);
  for (const auto& weak : taps_) {
    auto tap = weak.lock();
    if (!tap || !tap->valid || !tap->enabled) continue;
    tap->enabled = false;
    if (tap->loop == nullptr) continue;
    tap->loop->post([weak, notice] {
      if (auto alive = weak.lock(); alive && alive->valid) {
        Event event;
        event.type = notice;
        alive->callback(notice, event);
      }
    });
  }
}

std::vector<Event> EventTapChain::takeDownstream() {
  std::lock_guard lock(mutex_);
  // Hands over the events that passed the whole chain and leaves the list empty.
  return std::exchange(downstream_, {});
}

std::vector<EventTapState> EventTapChain::liveTaps() {
  std::lock_guard lock(mutex_);
  std::vector<EventTapState> live;
  for (const auto& weak : taps_) {
    if (auto tap = weak.lock(); tap && tap->valid) live.push_back(*tap);
  }
  // Sorted by the same key that forward uses, so the copies come back in delivery order.
  std::ranges::sort(live, [](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
  return live;
}

void EventTapChain::setRefused(bool refused) {
  std::lock_guard lock(mutex_);
  refused_ = refused;
}

void EventTapChain::reset() {
  std::lock_guard lock(mutex_);
  downstream_.clear();
  // Taps already in the chain are left as they are.
  refused_ = false;
}

}  // namespace korvo::platform
