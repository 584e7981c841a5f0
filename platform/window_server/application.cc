/*
 * Holds the single process-wide application: its activation state, and the path an input event
 * takes from a post on any thread to the window or tracking areas it reaches. postEvent queues the
 * event and schedules deliverQueuedEvents on the event loop, which waits for each event's time
 * through waitUntil and then hands the event to sendEvent. nextEventMatchingMask lets a tracking
 * loop take chosen events itself; it holds delivering_ set while it runs, so a delivery that
 * starts meanwhile returns at once and leaves the queue to it. waitUntil either steps a test's
 * clock or runs the loop nested until a one-shot timer fires.
 */
#include "platform/window_server/application.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/layer_tree/media_time.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {

// A function-local static, built on first use; every caller gets the same instance.
Application& Application::shared() {
  static Application application;
  return application;
}

void Application::activate() {
  active_ = true;
  ++activations_;
}

void Application::noteMouseDown(const Window& window) {
  // Only the kNonactivatingPanel bit is tested, so any other style mask, 0 included, activates; a
  // press into an already active application still counts one more activation.
  if ((window.styleMask() & window_style::kNonactivatingPanel) == 0) activate();
}

void Application::run() { RunLoop::main().run(); }

void Application::terminate() { std::exit(0); }

void Application::postEvent(const Event& event) {
  events_.push(event);
  // Each post schedules its own delivery; the first one to run drains the queue, and the later
  // ones find it empty unless more events came.
  eventLoop_->post([] { Application::shared().deliverQueuedEvents(); });
}

void Application::deliverQueuedEvents() {
  // Re-entered from a nested run of the loop, such as waitUntil or a tracking loop's wait, this
  // returns without touching the queue.
  if (delivering_) return;
  delivering_ = true;
  // Clears the flag on every way out, an exception from a view's handler included.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{delivering_};
  // Peeks rather than takes so that the event stays queued while the loop waits. Events go
  // strictly in queue order: a later event with an earlier timestamp still waits behind this one.
  while (const auto next = events_.peek(EventQueue::kAnyEvent)) {
    waitUntil(next->timestamp, RunLoopMode::kDefault);
    const auto event = events_.take(EventQueue::kAnyEvent);
    // The queue can change during the wait; if the event is gone, delivery stops until the next
    // scheduled delivery.
    if (!event) break;
    sendEvent(*event);
  }
}

Event Application::nextEventMatchingMask(std::uint64_t mask, RunLoopMode mode) {
  // The tracking loop owns the queue: a delivery that runs meanwhile leaves
  // the events to it.
  struct Restore {
    // The caller's delivering_ value; the destructor puts it back, so a tracking loop entered from
    // inside a delivery leaves the flag set for that delivery when it returns.
    bool& flag;
    bool was;
    ~Restore() { flag = was; }
  } restore{delivering_, std::exchange(delivering_, true)};
  for (;;) {
    const auto next = events_.peek(mask);
    if (!next) {
      // A test clock moves only when stepped, so waiting for an event that was never queued would
      // never end.
      if (advanceTime_) {
        std::fprintf(stderr, "window server: a tracking loop waits for an event the test never queued\n");
        std::abort();
      }
      // Runs until a matching event is queued, for example from another thread; continue then
      // re-checks through peek.
      eventLoop_->runInMode(mode, [this, mask] { return events_.peek(mask).has_value(); });
      continue;
    }
    waitUntil(next->timestamp, mode);
    if (const auto event = events_.take(mask)) {
      // The pointer is moved here too because events taken by a tracking loop never pass through
      // sendEvent.
      WindowServer::shared().mouseLocation_ = event->location;
      return *event;
    }
  }
}

void Application::waitUntil(double time, RunLoopMode mode) {
  if (advanceTime_) {
    advanceTime_(time, mode);
    return;
  }
  const double now = mediaTime(eventLoop_->now());
  // An event that is due now or in the past is handed over without running the loop.
  if (time <= now) return;
  // Shared with the timer, which may outlive this call when a run ends early.
  const auto reached = std::make_shared<bool>(false);
  // kCommon, so the timer fires whatever mode the nested run is in.
  const TimerId timer =
      eventLoop_->addTimer(fromSeconds(time - now), false, RunLoopMode::kCommon, [reached] { *reached = true; });
  eventLoop_->runInMode(mode, [&reached] { return *reached; });
  // The nested run may end before the timer fires; cancelling it keeps it from firing in a later
  // run.
  eventLoop_->cancelTimer(timer);
}

void Application::sendEvent(const Event& event) {
  WindowServer& server = WindowServer::shared();
  // The pointer follows every event, whatever its type, before dispatch.
  server.mouseLocation_ = event.location;
  switch (event.type) {
    case EventType::kLeftMouseDown:
      // A press on no window only moves the pointer.
      if (const auto window = server.windowAtPoint(event.location)) {
        Event inWindow = event;
        // The delivery tests expect, for example, a press at screen (160, 170) on a window whose
        // content starts at (100, 100) to arrive at (60, 70).
        inWindow.location = window->convertPointFromScreen(event.location);
        inWindow.windowNumber = window->windowNumber();
        window->sendEvent(inWindow);
      }
      return;
    case EventType::kMouseMoved:
      server.trackPointer(event);
      return;
    // Drags and releases do nothing here; a tracking loop takes them through
    // nextEventMatchingMask.
    default:
      return;
  }
}

}  // namespace korvo::platform
