// The application as the desktop sees it: whether it is the active one, and
// how often something made it so; how it shows itself (its activation
// policy); its event loop, the events waiting for it and its end. A click
// into a window activates it unless the window is a non-activating panel.
// Main thread only, except postEvent.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "platform/runloop/run_loop.h"
#include "platform/window_server/event.h"
#include "platform/window_server/event_queue.h"

namespace korvo::platform {

class Window;

// kAccessory: no Dock icon and no menu bar, as a background helper.
enum class ActivationPolicy { kRegular, kAccessory, kProhibited };

class Application {
 public:
  static Application& shared();

  bool isActive() const { return active_; }
  void activate();
  void deactivate() { active_ = false; }
  // Every activation since start, even of an already active application.
  std::uint64_t activationCount() const { return activations_; }
  // Lets the application of `processIdentifier` take activation from this
  // one; the last one it yielded to is kept.
  void yieldActivationToApplication(pid_t processIdentifier) { yieldedTo_ = processIdentifier; }
  pid_t activationYieldedTo() const { return yieldedTo_; }

  // What a mouse-down in `window` does to the application.
  void noteMouseDown(const Window& window);

  // Recorded only: the stand-in shows no Dock.
  void setActivationPolicy(ActivationPolicy policy) { policy_ = policy; }
  ActivationPolicy activationPolicy() const { return policy_; }

  // The event loop: runs the main run loop until it is stopped.
  void run();
  // Ends the process with status 0, as the platform does for a terminate
  // request that nothing objects to.
  [[noreturn]] void terminate();

  // --- Events -------------------------------------------------------------
  // Events are located on the screen (window number 0) and timed in the
  // event loop's media time.

  // Any thread: queues `event` behind the others; the event loop delivers
  // each in turn once its time has come.
  void postEvent(const Event& event);
  // The first queued event whose type `mask` takes, handed over once its
  // time has come, with the pointer moved there. Until then the event loop
  // runs nested in `mode`, so only that mode's and common timers fire. The
  // events before it stay queued. Waits as long as it takes; where a test
  // steps time itself and queued no such event, the process aborts instead.
  Event nextEventMatchingMask(std::uint64_t mask, RunLoopMode mode);
  // Moves the pointer to the event and hands it on: a left press to the
  // front-most window under it, a pointer move to the tracking areas.
  void sendEvent(const Event& event);
  // The main loop, unless a test delivers events on another.
  RunLoop& eventLoop() const { return *eventLoop_; }

 private:
  friend struct WindowServerTestAccess;

  void deliverQueuedEvents();
  // Runs the event loop in `mode` until its media time reaches `time`.
  void waitUntil(double time, RunLoopMode mode);

  ActivationPolicy policy_ = ActivationPolicy::kRegular;
  bool active_ = false;
  std::uint64_t activations_ = 0;
  pid_t yieldedTo_ = 0;

  EventQueue events_;
  RunLoop* eventLoop_ = &RunLoop::main();
  // A test's clock: steps the event loop's time to the media time given,
  // firing on the way what falls due in the mode given.
  std::function<void(double, RunLoopMode)> advanceTime_;
  // A delivery or a tracking loop is taking events; a second delivery leaves
  // them to it.
  bool delivering_ = false;
};

}  // namespace korvo::platform
