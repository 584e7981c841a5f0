// The panel spring: when a layout changes while the panel shows, the panel
// follows a damped spring to its new frame, tracking its parent window if
// that moves meanwhile. Also the one way the panel moves during a drag.
#include <algorithm>

#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/snap_motion.h"

namespace korvo::pipdeck {

using platform::Point;
using platform::Rect;

namespace {

constexpr double kStiffness = 220;
constexpr double kDamping = 26;
constexpr double kMaxSubstep = 1.0 / 120;
// A stalled loop's late tick counts as at most kLongestFrame, so the
// integration cannot blow up.
constexpr double kShortestFrame = 0.001;
constexpr double kLongestFrame = 0.032;

}  // namespace

void KorvoRemoteHostedPIPHost::movePanelToFrame(const Rect& frame, double timestamp, bool trackingFollowers) {
  applyWaitingLayout();
  if (!panel) return;
  if (trackingFollowers && followerMotion.isActive() && presentationOrder.size() >= 2) {
    followerMotion.advancePresentationOrder(presentationOrder, frame.origin - panel->frame().origin, timestamp);
    applyFollowerOffsets();
  }
  panel->setFrame(frame, false);
}

void KorvoRemoteHostedPIPHost::animatePanelToFrame(const Rect& target, Point initialVelocity) {
  applyWaitingLayout();
  cancelSnapAnimation();
  if (!panel) return;
  const double time = now();
  movePanelToFrame({panel->frame().origin, target.size}, time, false);
  snapTargetFrame = target;
  const platform::Window* parent = panel->parentWindow();
  snapTargetUsesParentCoordinates = parent != nullptr;
  if (parent != nullptr) snapTargetOriginRelativeToParent = target.origin - parent->frame().origin;
  if (contentView) contentView->suspendHoverForMotion();
  snapVelocity = limitSnapSpeed(initialVelocity);
  snapStartedTimestamp = time;
  snapLastTimestamp = time;
  startSnapTimer();
}

void KorvoRemoteHostedPIPHost::panelSpringTick() {
  const double time = now();
  double dt = std::clamp(time - snapLastTimestamp, kShortestFrame, kLongestFrame);
  snapLastTimestamp = time;
  const Rect target = currentSnapTargetFrame();
  Point x = panel->frame().origin;
  Point v = snapVelocity;
  while (dt > 0) {
    const double h = std::min(dt, kMaxSubstep);
    const Point a = (target.origin - x) * kStiffness - v * kDamping;
    v = v + a * h;
    x = x + v * h;  // with the new velocity
    dt -= h;
  }
  snapVelocity = v;
  movePanelToFrame({x, panel->frame().size}, time, false);
  if (isSettled(x, target.origin, v) || time - snapStartedTimestamp >= kSnapTimeCap) {
    movePanelToFrame(target, time, false);
    cancelSnapAnimation();
  }
}

Rect KorvoRemoteHostedPIPHost::currentSnapTargetFrame() const {
  const platform::Window* parent = panel ? panel->parentWindow() : nullptr;
  if (snapTargetUsesParentCoordinates && parent != nullptr) {
    return {parent->frame().origin + snapTargetOriginRelativeToParent, snapTargetFrame.size};
  }
  return snapTargetFrame;
}

}  // namespace korvo::pipdeck
