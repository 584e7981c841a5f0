// The application as the desktop sees it: whether it is the active one, and
// how often something made it so; how it shows itself (its activation
// policy); its event loop and its end. A click into a window activates it
// unless the window is a non-activating panel. Main thread only.
#pragma once

#include <cstdint>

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

 private:
  ActivationPolicy policy_ = ActivationPolicy::kRegular;
  bool active_ = false;
  std::uint64_t activations_ = 0;
};

}  // namespace korvo::platform
