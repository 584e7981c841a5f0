#include "platform/window_server/application.h"

#include "platform/window_server/window.h"

namespace korvo::platform {

Application& Application::shared() {
  static Application application;
  return application;
}

void Application::activate() {
  active_ = true;
  ++activations_;
}

void Application::noteMouseDown(const Window& window) {
  if ((window.styleMask() & window_style::kNonactivatingPanel) == 0) activate();
}

}  // namespace korvo::platform
