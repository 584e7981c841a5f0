// A display as the window server reports it: its frame in the global screen
// space (origin at the primary screen's bottom left) and the part of it that
// windows may use. The list is the window server's; main thread only.
#pragma once

#include <vector>

#include "platform/geometry/geometry.h"

namespace korvo::platform {

struct Screen {
  Rect frame;
  Rect visibleFrame;  // the frame less the menu bar and the Dock

  friend bool operator==(const Screen&, const Screen&) = default;
};

// The connected screens, the primary one first. Without a test's list, one
// 1440 x 900 screen with a 25 pt menu bar.
const std::vector<Screen>& screens();

}  // namespace korvo::platform
