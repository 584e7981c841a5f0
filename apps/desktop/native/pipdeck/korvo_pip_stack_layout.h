// One way to stack the cards: where the panel goes on screen, and each card's
// frame relative to the panel. Plain value made by the host's layout.
#pragma once

#include <map>
#include <string>

#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

struct KorvoPIPStackLayout {
  // The panel's margin around the cards at rest.
  static constexpr double kPanelOutset = 20;

  platform::Rect panelFrame;                                 // screen coordinates
  std::map<std::string, platform::Rect> presentationFrames;  // key -> frame in the panel
};

}  // namespace korvo::pipdeck
