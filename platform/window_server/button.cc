/*
 * Handles a button press: the button follows the pointer in a nested event-tracking loop,
 * highlighted while over it, and a release over the button runs the action through performClick.
 */
#include "platform/window_server/button.h"

#include "platform/window_server/application.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::platform {

void Button::performClick() {
  if (isHidden() || !action_) return;
  // The action may replace itself; run a copy.
  const auto action = action_;
  action();
}

void Button::mouseDown(const Event& event) {
  // Keeps the button alive through the nested loop, during which handlers may take it out of its
  // view tree.
  const auto held = shared_from_this();
  const auto over = [this](const Event& e) {
    const Window* shownIn = window();
    // A button that is in no window counts as not under the pointer.
    if (shownIn == nullptr) return false;
    const Point p = shownIn->convertPointFromScreen(WindowServer::shared().screenLocationOfEvent(e));
    return bounds().contains(convertPointFromWindow(p));
  };
  bool inside = over(event);
  setHighlighted(inside);
  constexpr std::uint64_t kMask = eventMaskOf(EventType::kLeftMouseDragged) | eventMaskOf(EventType::kLeftMouseUp);
  for (;;) {
    // Only drags and the release; other events stay queued for the main delivery.
    const Event next = Application::shared().nextEventMatchingMask(kMask, RunLoopMode::kEventTracking);
    inside = over(next);
    setHighlighted(inside);
    if (next.type == EventType::kLeftMouseUp) break;
  }
  setHighlighted(false);
  // Only the release position decides, so dragging off and back on still clicks.
  if (inside) performClick();
}

}  // namespace korvo::platform
