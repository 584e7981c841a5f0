// A panel: a window meant to float beside an application's main windows. Main
// thread only.
#pragma once

#include "platform/window_server/window.h"

namespace korvo::platform {

class Panel : public Window {
 public:
  // A panel hides when its application deactivates, unless told otherwise.
  Panel(const Rect& contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer)
      : Window(contentRect, styleMask, backing, defer) {
    setHidesOnDeactivate(true);
  }
};

}  // namespace korvo::platform
