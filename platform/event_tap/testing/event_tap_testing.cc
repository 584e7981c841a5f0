/*
 * Forwards each test-side control to the shared tap chain, so tests and the test control addon act
 * on the chain that real taps were inserted into.
 */
#include "platform/event_tap/testing/event_tap_testing.h"

#include "platform/event_tap/event_tap_chain.h"

namespace korvo::platform::testing {

void postInputEvent(const Event& event) { EventTapChain::shared().post(event); }
std::vector<Event> takeDownstreamEvents() { return EventTapChain::shared().takeDownstream(); }
void setEventTapsRefused(bool refused) { EventTapChain::shared().setRefused(refused); }
void disableEventTaps(EventType notice) { EventTapChain::shared().disableAll(notice); }

std::vector<EventTapRecord> liveEventTaps() {
  std::vector<EventTapRecord> records;
  for (const EventTapState& tap : EventTapChain::shared().liveTaps()) {
    // Copies each live tap's settings into a record; the callback, rank and validity are left out.
    records.push_back({tap.location, tap.placement, tap.options, tap.mask, tap.enabled, tap.loop, tap.mode});
  }
  return records;
}

void resetEventTaps() { EventTapChain::shared().reset(); }

}  // namespace korvo::platform::testing
