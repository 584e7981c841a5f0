// One way to stack the cards: where the panel goes on screen, and each card's
// frame relative to the panel. Plain value made by the host's layout.
#pragma once

#include <map>
#include <string>

#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

struct KorvoPIPStackLayout {
  platform::Rect panelFrame;                                 // screen coordinates
  std::map<std::string, platform::Rect> presentationFrames;  // key -> frame in the panel
};

}  // namespace korvo::pipdeck
