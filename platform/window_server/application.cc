#include "platform/window_server/application.h"

#include <cstdlib>

#include "platform/runloop/run_loop.h"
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

void Application::run() { RunLoop::main().run(); }

void Application::terminate() { std::exit(0); }

}  // namespace korvo::platform
