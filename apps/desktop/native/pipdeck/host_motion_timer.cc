// The timer and the state the card snap and the panel spring share: starting
// the timer, sending each firing to the motion that runs, and ending either
// motion.
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/snap_motion.h"

namespace korvo::pipdeck {

void KorvoRemoteHostedPIPHost::startSnapTimer() {
  // The timer holds the host weakly: a host released mid-motion ends it.
  auto timer = std::make_shared<std::optional<platform::TimerId>>();
  *timer = loop_.addTimer(platform::fromSeconds(kSnapTimerInterval), true, platform::RunLoopMode::kCommon,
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
  const std::optional<platform::TimerId> firing = snapAnimationTimer;
  applyWaitingLayout();
  // The layout that waited ended this motion, and may have started another.
  if (snapAnimationTimer != firing) return;
  if (!panel || !panel->isVisible()) {
    cancelSnapAnimation();
  } else if (presentationSnapActive) {
    presentationSnapTick();
  } else {
    panelSpringTick();
  }
}

void KorvoRemoteHostedPIPHost::cancelSnapAnimation() {
  applyWaitingLayout();
  const bool reconcile = presentationSnapActive || snapAnimationTimer.has_value();
  const bool normalize = presentationSnapActive && panel;
  if (snapAnimationTimer) loop_.cancelTimer(*snapAnimationTimer);
  snapAnimationTimer.reset();
  if (normalize) normalizeCurrentPresentationLayout();
  clearSnapAnimationState();
  if (reconcile && contentView) contentView->reconcileHoverAfterMotion();
}

void KorvoRemoteHostedPIPHost::clearSnapAnimationState() {
  applyWaitingLayout();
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
  snapTrajectories.clear();
  snapFinalPresentationFrames.clear();
  snapFinalPanelFrameRelativeToEnvelope = {};
  snapMaximumDelay = 0;
  presentationSnapActive = false;
  snapPanelHadShadow = false;
  snapPanelIgnoredMouseEvents = false;
  if (panel) panel->allowsUnconstrainedFrame = false;
}

}  // namespace korvo::pipdeck
