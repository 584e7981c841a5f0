// Test-only control of the window server stand-in: the screens, the pointer,
// window numbers and a clean slate between tests. Tests and the test control
// addon only; main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_server/screen.h"
#include "platform/window_server/window.h"

namespace korvo::platform::testing {

// The primary screen first; an empty list means no screen at all.
void setScreens(std::vector<Screen> screens);
void setMouseLocation(Point location);
// Any number, including 0 and negative ones, which the platform gives a
// window that has no window device.
void setWindowNumber(Window& window, std::int64_t number);
// The default screen, the pointer at the origin, the application inactive
// with the regular activation policy.
// Windows are their owners' to drop.
void resetWindowServer();

}  // namespace korvo::platform::testing
