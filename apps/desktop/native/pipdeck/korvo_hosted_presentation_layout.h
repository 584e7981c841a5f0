// What the host knows of one session's place on screen: the Electron window
// and the web viewport in its content view, whether the session's cards may
// show, reduced motion, and the turn whose cards are hidden. One per session,
// kept by the host; main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/geometry/geometry.h"
#include "platform/window_server/window.h"

namespace korvo::pipdeck {

struct KorvoHostedPresentationLayout {
  bool visible = false;
  bool reducedMotion = false;
  std::string sessionID;
  std::string hiddenTurnID;  // empty: no hidden turn
  std::weak_ptr<platform::Window> ownerWindow;
  // In the owner window's content-view coordinates (bottom-left origin).
  platform::Rect viewportInContent;
};

}  // namespace korvo::pipdeck
