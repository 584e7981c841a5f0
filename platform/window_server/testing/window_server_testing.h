// Test-only control of the window server stand-in: the screens, the pointer,
// window numbers, events that play the user's hand on a test's clock, and a
// clean slate between tests. Tests and the test control addon only; main
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/testing/manual_clock.h"
#include "platform/window_server/event.h"
#include "platform/window_server/screen.h"
#include "platform/window_server/window.h"

namespace korvo::platform::testing {

// The primary screen first; an empty list means no screen at all.
void setScreens(std::vector<Screen> screens);
void setMouseLocation(Point location);
// Any number, including 0 and negative ones, which the platform gives a
// window that has no window device.
void setWindowNumber(Window& window, std::int64_t number);

// Events go to `loop`, whose time `clock` keeps: before an event is handed
// over, the clock is stepped to the event's time timer by timer, with the
// loop pumped on the way in the mode it runs in, so that common timers fire
// between the events of a drag. A tracking loop that asks for an event no
// test queued aborts rather than waits.
void deliverEventsOn(RunLoop& loop, std::shared_ptr<ManualClock> clock);
// Events go to `loop` and wait for their time on its own clock.
void deliverEventsInRealTimeOn(RunLoop& loop);
// A pointer event at `location` on the screen, at media time `time`.
Event mouseEvent(EventType type, Point location, double time);

// The default screen, the pointer at the origin, no queued event, events on
// the main loop in real time, the application inactive with the regular
// activation policy and nothing yielded to.
// Windows are their owners' to drop.
void resetWindowServer();

}  // namespace korvo::platform::testing
