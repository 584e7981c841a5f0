#include "platform/window_server/testing/window_server_testing.h"

#include "platform/window_server/application.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {

struct WindowServerTestAccess {
  static WindowServer& server() { return WindowServer::shared(); }
  static void setScreens(std::vector<Screen> screens) { server().screens_ = std::move(screens); }
  static void setMouseLocation(Point location) { server().mouseLocation_ = location; }
  static void setWindowNumber(Window& window, std::int64_t number) { window.windowNumber_ = number; }
  static void reset() {
    server().screens_ = WindowServer().screens_;
    server().mouseLocation_ = {};
  }
};

namespace testing {

void setScreens(std::vector<Screen> screens) { WindowServerTestAccess::setScreens(std::move(screens)); }
void setMouseLocation(Point location) { WindowServerTestAccess::setMouseLocation(location); }
void setWindowNumber(Window& window, std::int64_t number) {
  WindowServerTestAccess::setWindowNumber(window, number);
}
void resetWindowServer() {
  WindowServerTestAccess::reset();
  Application::shared().deactivate();
  Application::shared().setActivationPolicy(ActivationPolicy::kRegular);
}

}  // namespace testing
}  // namespace korvo::platform
