// The host's data model: creation, card sizes, visible cards, session
// activity and stopping.
#include <algorithm>
#include <cmath>
#include <utility>

#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/presentation_key.h"
#include "platform/layer_tree/media_time.h"

namespace korvo::pipdeck {

using platform::Rect;

namespace {

constexpr Rect kFallbackDisplayFrame{0, 0, 180, 120};
constexpr double kMaxDisplayHeight = 280;

}  // namespace

std::shared_ptr<KorvoRemoteHostedPIPHost> KorvoRemoteHostedPIPHost::create(platform::RunLoop& loop,
                                                                         HostReports reports) {
  return std::shared_ptr<KorvoRemoteHostedPIPHost>(new KorvoRemoteHostedPIPHost(loop, std::move(reports)));
}

KorvoRemoteHostedPIPHost::KorvoRemoteHostedPIPHost(platform::RunLoop& loop, HostReports hostReports)
    : reports(std::move(hostReports)), loop_(loop) {}

KorvoRemoteHostedPIPHost::~KorvoRemoteHostedPIPHost() {
  if (snapAnimationTimer) loop_.cancelTimer(*snapAnimationTimer);
}

double KorvoRemoteHostedPIPHost::now() const { return platform::mediaTime(loop_.now()); }

std::optional<std::string> KorvoRemoteHostedPIPHost::presentationKeyForProviderID(
    std::string_view providerID, std::string_view presentationID) {
  return presentationKey(providerID, presentationID);
}

Rect KorvoRemoteHostedPIPHost::displayFrameForWidth(double width, double height) const {
  // A source without a finite positive size gets the fallback card, never a
  // frame of NaN or infinity.
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    return kFallbackDisplayFrame;
  }
  double scale = kMaxDisplayHeight / height;
  if (maxDisplaySize_ / width < scale) scale = maxDisplaySize_ / width;
  const Rect frame{0, 0, std::max(1.0, width * scale), std::max(1.0, height * scale)};
  return frame.isFinite() ? frame : kFallbackDisplayFrame;
}

std::vector<std::string> KorvoRemoteHostedPIPHost::visiblePresentationIDs() const {
  std::vector<std::string> visible;
  for (const auto& key : presentationOrder) {
    const auto found = attachments.find(key);
    if (found == attachments.end()) continue;
    const KorvoHostedPIPAttachment& card = *found->second;
    if (hiddenSessionIDs.contains(card.sessionID) || card.rootLayer->isHidden()) continue;
    const auto layout = presentationLayouts.find(card.sessionID);
    if (layout != presentationLayouts.end() && !layout->second->hiddenTurnID.empty() &&
        layout->second->hiddenTurnID == card.turnID) {
      continue;
    }
    visible.push_back(key);
  }
  return visible;
}

bool KorvoRemoteHostedPIPHost::hasVisiblePresentationForSessionID(const std::string& sessionID) const {
  if (sessionID.empty()) return false;
  const auto visible = visiblePresentationIDs();
  return std::any_of(visible.begin(), visible.end(), [&](const std::string& key) {
    return attachments.at(key)->sessionID == sessionID;
  });
}

void KorvoRemoteHostedPIPHost::emitPresentationActivityChanges() {
  std::set<std::string> active;
  for (const auto& [key, card] : attachments) {
    if (card->presentationActive && !card->sessionID.empty()) active.insert(card->sessionID);
  }
  const std::set<std::string> reported = std::exchange(reportedActiveSessionIDs, active);
  if (!reports.emitPresentationActivity) return;
  for (const auto& sessionID : reported) {
    if (!active.contains(sessionID)) reports.emitPresentationActivity(sessionID, false);
  }
  for (const auto& sessionID : active) {
    if (!reported.contains(sessionID)) reports.emitPresentationActivity(sessionID, true);
  }
}

void KorvoRemoteHostedPIPHost::stopHost() {
  stopped_ = true;
  removeAllPresentationsForProviderID(std::nullopt);
  presentationLayouts.clear();
  hiddenSessionIDs.clear();
  activeSessionID.clear();
  panel.reset();
}

KorvoRemoteHostedPIPHost::LayoutRecord KorvoRemoteHostedPIPHost::activeLayout() const {
  const auto found = presentationLayouts.find(activeSessionID);
  return found == presentationLayouts.end() ? nullptr : found->second;
}

void KorvoRemoteHostedPIPHost::relayoutActiveSessionOrHide() {
  const LayoutRecord layout = activeLayout();
  if (layout && hasVisiblePresentationForSessionID(layout->sessionID)) {
    applyLayout(layout, true);
  } else {
    hidePanelForLayoutChange(layout && layout->reducedMotion);
  }
}

void KorvoRemoteHostedPIPHost::emitHostAction(const std::string& sessionID, const std::string& scope,
                                              const std::string& presentationID,
                                              const std::string& turnID, double x, double y) {
  if (reports.emitHostAction) reports.emitHostAction(sessionID, scope, presentationID, turnID, x, y);
}

}  // namespace korvo::pipdeck
