#include "platform/window_server/button.h"

namespace korvo::platform {

void Button::performClick() {
  if (isHidden() || !action_) return;
  // The action may replace itself; run a copy.
  const auto action = action_;
  action();
}

}  // namespace korvo::platform
