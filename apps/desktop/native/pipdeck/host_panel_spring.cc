// The panel spring: when a layout changes while the panel shows, the panel
// follows a damped spring to its new frame on a 1/60 s timer, tracking its
// parent window if that moves meanwhile.
#include <algorithm>

#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"

namespace korvo::pipdeck {

using platform::Point;
using platform::Rect;

namespace {

constexpr double kTimerInterval = 1.0 / 60;
constexpr double kMaxSpeed = 2400;
constexpr double kStiffness = 220;
constexpr double kDamping = 26;
constexpr double kSettleDistance = 0.35;
constexpr double kSettleSpeed = 4;
constexpr double kSpringTimeCap = 1.2;
constexpr double kMaxSubstep = 1.0 / 120;
constexpr double kShortestFrame = 0.001;
constexpr double kLongestFrame = 0.032;

Point limitSpeed(Point velocity) {
  const double speed = velocity.length();
  return speed > kMaxSpeed ? velocity * (kMaxSpeed / speed) : velocity;
}

}  // namespace

void KorvoRemoteHostedPIPHost::movePanelToFrame(const Rect& frame, double timestamp, bool trackingFollowers) {
  if (!panel) return;
  if (trackingFollowers && followerMotion.isActive() && presentationOrder.size() >= 2) {
    followerMotion.advancePresentationOrder(presentationOrder, frame.origin - panel->frame().origin, timestamp);
    applyFollowerOffsets();
  }
  panel->setFrame(frame, false);
}

void KorvoRemoteHostedPIPHost::animatePanelToFrame(const Rect& target, Point initialVelocity) {
  cancelSnapAnimation();
  if (!panel) return;
  const double time = now();
  movePanelToFrame({panel->frame().origin, target.size}, time, false);
  snapTargetFrame = target;
  const platform::Window* parent = panel->parentWindow();
  snapTargetUsesParentCoordinates = parent != nullptr;
  if (parent != nullptr) snapTargetOriginRelativeToParent = target.origin - parent->frame().origin;
  if (contentView) contentView->suspendHoverForMotion();
  snapVelocity = limitSpeed(initialVelocity);
  snapStartedTimestamp = time;
  snapLastTimestamp = time;
  // The timer holds the host weakly: a host released mid-motion ends it.
  auto timer = std::make_shared<std::optional<platform::TimerId>>();
  *timer = loop_.addTimer(platform::fromSeconds(kTimerInterval), true, platform::RunLoopMode::kCommon,
                          [weak = weak_from_this(), &loop = loop_, timer] {
                            if (const auto host = weak.lock()) {
                              host->snapTimerFired();
                            } else if (*timer) {
                              loop.cancelTimer(**timer);
                            }
                          });
  snapAnimationTimer = *timer;
}

void KorvoRemoteHostedPIPHost::snapTimerFired() {
  if (!panel || !panel->isVisible()) {
    cancelSnapAnimation();
    return;
  }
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
  if ((v.length() < kSettleSpeed && (target.origin - x).length() <= kSettleDistance) ||
      time - snapStartedTimestamp >= kSpringTimeCap) {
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

void KorvoRemoteHostedPIPHost::cancelSnapAnimation() {
  const bool reconcile = presentationSnapActive || snapAnimationTimer.has_value();
  clearSnapAnimationState();
  if (reconcile && contentView) contentView->reconcileHoverAfterMotion();
}

void KorvoRemoteHostedPIPHost::clearSnapAnimationState() {
  if (snapAnimationTimer) loop_.cancelTimer(*snapAnimationTimer);
  snapAnimationTimer.reset();
  if (presentationSnapActive && panel) {
    panel->setHasShadow(snapPanelHadShadow);
    panel->setIgnoresMouseEvents(snapPanelIgnoredMouseEvents);
  }
  snapVelocity = {};
  snapTargetUsesParentCoordinates = false;
  snapLastTimestamp = 0;
  snapStartedTimestamp = 0;
  snapMaximumDelay = 0;
  presentationSnapActive = false;
  snapPanelHadShadow = false;
  snapPanelIgnoredMouseEvents = false;
  if (panel) panel->allowsUnconstrainedFrame = false;
}

}  // namespace korvo::pipdeck
