/*
 * Gives clients a handle on a tap registered in the process-wide EventTapChain. The tap and its
 * run-loop source share one EventTapState, and every call forwards to the chain, which guards that
 * state with its lock. A source may outlive its tap, but an invalidated state is no longer served.
 */
#include "platform/event_tap/event_tap.h"

#include <utility>

#include "platform/event_tap/event_tap_chain.h"

namespace korvo::platform {

std::shared_ptr<EventTap> EventTap::create(EventTapLocation location, EventTapPlacement placement,
                                           EventTapOptions options, std::uint64_t eventsOfInterest,
                                           EventTapCallback callback) {
  EventTapState tap{.location = location,
                    .placement = placement,
                    .options = options,
                    .mask = eventsOfInterest,
                    .callback = std::move(callback)};
  auto state = EventTapChain::shared().insert(std::move(tap));
  // insert returns nothing while the chain refuses taps, and create reports that as a null tap.
  if (!state) return nullptr;
  return std::shared_ptr<EventTap>(new EventTap(std::move(state)));
}

// Invalidating on destruction takes the tap out of delivery, even while a source still holds its
// state.
EventTap::~EventTap() { invalidate(); }

std::shared_ptr<EventTapSource> EventTap::createRunLoopSource() {
  return std::make_shared<EventTapSource>(state_);
}

void EventTap::enable(bool enabled) {
  EventTapChain::shared().setEnabled(*state_, enabled);
}

bool EventTap::isEnabled() const { return EventTapChain::shared().isEnabled(*state_); }

void EventTap::invalidate() { EventTapChain::shared().invalidate(*state_); }

void EventTapSource::addToRunLoop(RunLoop& loop, RunLoopMode mode) {
  // Replaces whatever loop and mode the tap had before, so a tap is on at most one loop.
  EventTapChain::shared().setLoop(*tap_, &loop, mode, nullptr);
}

void EventTapSource::removeFromRunLoop(RunLoop& loop, RunLoopMode) {
  // Passing this loop as the condition means removal from a loop the tap is not on does nothing;
  // the mode argument is not used.
  EventTapChain::shared().setLoop(*tap_, nullptr, std::nullopt, &loop);
}

}  // namespace korvo::platform
