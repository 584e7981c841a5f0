/*
 * Gives tests write access to state kept by the window server, its windows and the application
 * through WindowServerTestAccess, wrapped in the free functions of the testing namespace.
 * deliverEventsOn installs a clock-stepping function that Application::waitUntil calls in place of
 * a real wait; deliverEventsInRealTimeOn installs none, so waits run the loop for real.
 * resetWindowServer puts all of that shared state back for the next test.
 */
#include "platform/window_server/testing/window_server_testing.h"

#include <chrono>

#include "platform/layer_tree/media_time.h"
#include "platform/runloop/testing/run_loop_test_access.h"
#include "platform/window_server/application.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {

struct WindowServerTestAccess {
  static WindowServer& server() { return WindowServer::shared(); }
  static void setScreens(std::vector<Screen> screens) { server().screens_ = std::move(screens); }
  static void setMouseLocation(Point location) { server().mouseLocation_ = location; }
  static void setWindowNumber(Window& window, std::int64_t number) { window.windowNumber_ = number; }
  static void deliverEventsOn(RunLoop& loop, std::function<void(double, RunLoopMode)> advanceTime) {
    Application::shared().eventLoop_ = &loop;
    Application::shared().advanceTime_ = std::move(advanceTime);
  }
  static void reset() {
    // Copies the screens of a freshly built WindowServer, which is the default list.
    server().screens_ = WindowServer().screens_;
    server().mouseLocation_ = {};
    server().areasHoldingPointer_.clear();
    Application& application = Application::shared();
    application.events_.clear();
    application.eventLoop_ = &RunLoop::main();
    application.advanceTime_ = nullptr;
    application.yieldedTo_ = 0;
    // deactivate leaves the activation count as it is; the count is never reset.
    application.deactivate();
    application.setActivationPolicy(ActivationPolicy::kRegular);
  }
};

namespace testing {

void setScreens(std::vector<Screen> screens) { WindowServerTestAccess::setScreens(std::move(screens)); }
void setMouseLocation(Point location) { WindowServerTestAccess::setMouseLocation(location); }
void setWindowNumber(Window& window, std::int64_t number) {
  WindowServerTestAccess::setWindowNumber(window, number);
}

void deliverEventsOn(RunLoop& loop, std::shared_ptr<ManualClock> clock) {
  // The lambda holds the clock by shared pointer but the loop by reference, so the loop must
  // outlive this setting or be replaced by a reset first.
  WindowServerTestAccess::deliverEventsOn(loop, [&loop, clock](double time, RunLoopMode mode) {
    // Rounds the event's seconds up to the clock's tick, so the stepped clock never stops short of
    // the event's time.
    const TimePoint target{std::chrono::ceil<Duration>(std::chrono::duration<double>(time))};
    // An event of the past is handed over at once; time never goes back.
    advanceAndPump(loop, *clock, target > clock->now() ? target - clock->now() : Duration::zero(), mode);
  });
}

// A null function makes waitUntil run the loop on its real clock and makes nextEventMatchingMask
// wait instead of aborting.
void deliverEventsInRealTimeOn(RunLoop& loop) { WindowServerTestAccess::deliverEventsOn(loop, nullptr); }

// Window number 0 and no flags: a screen-located event, as Application expects queued events to
// be.
Event mouseEvent(EventType type, Point location, double time) {
  Event event;
  event.type = type;
  event.location = location;
  event.timestamp = time;
  return event;
}

void resetWindowServer() { WindowServerTestAccess::reset(); }

}  // namespace testing
}  // namespace korvo::platform
