// The one borderless, transparent, non-activating panel that holds every card,
// a child window of the Electron window. Made by the host on the main thread.
#pragma once

#include "platform/window_server/panel.h"

namespace korvo::pipdeck {

class KorvoHostedPresentationPanel final : public platform::Panel {
 public:
  using platform::Panel::Panel;

  // While true (a drag or a snap owns the frame), the panel keeps frames the
  // platform would push back onto a screen.
  bool allowsUnconstrainedFrame = false;

  platform::Rect constrainFrameRect(const platform::Rect& frame,
                                    const platform::Screen* screen) const override {
    return allowsUnconstrainedFrame ? frame : platform::Panel::constrainFrameRect(frame, screen);
  }
};

}  // namespace korvo::pipdeck
