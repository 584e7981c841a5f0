// One way to stack the cards: where the panel goes on screen, and each card's
// frame relative to the panel. Plain value made by the host's layout.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/geometry/geometry.h"

namespace korvo::pipdeck {

// Card frames by presentation key.
using PresentationFrames = std::unordered_map<std::string, platform::Rect>;

struct KorvoPIPStackLayout {
  // The panel's margin around the cards at rest.
  static constexpr double kPanelOutset = 20;

  platform::Rect panelFrame;              // screen coordinates
  PresentationFrames presentationFrames;  // key -> frame in the panel
};

}  // namespace korvo::pipdeck
