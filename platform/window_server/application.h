// The application as the desktop sees it: whether it is the active one, and
// how often something made it so. A click into a window activates it unless
// the window is a non-activating panel. Main thread only.
#pragma once

#include <cstdint>

namespace korvo::platform {

class Window;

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

 private:
  bool active_ = false;
  std::uint64_t activations_ = 0;
};

}  // namespace korvo::platform
