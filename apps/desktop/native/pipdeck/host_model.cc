// The host's data model: creation, card sizes, visible cards, session
// activity and stopping.
#include <cmath>
#include <utility>

#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/presentation_key.h"
#include "platform/layer_tree/media_time.h"

namespace korvo::pipdeck {

using platform::Rect;

namespace {

// The card frame given to a source whose size cannot be scaled.
constexpr Rect kFallbackDisplayFrame{0, 0, 180, 120};
constexpr double kMaxDisplayHeight = 280;

}  // namespace

// The host is created before the pass observer is added, so the observer can hold it weakly. At
// the end of each loop pass, the observer applies the layout that waited.
std::shared_ptr<KorvoRemoteHostedPIPHost> KorvoRemoteHostedPIPHost::create(platform::RunLoop& loop,
                                                                         HostReports reports) {
  std::shared_ptr<KorvoRemoteHostedPIPHost> host(new KorvoRemoteHostedPIPHost(loop, std::move(reports)));
  host->passObserver_ = loop.addPassObserver([weak = std::weak_ptr(host)] {
    if (const auto alive = weak.lock()) alive->applyWaitingLayout();
  });
  return host;
}

KorvoRemoteHostedPIPHost::KorvoRemoteHostedPIPHost(platform::RunLoop& loop, HostReports hostReports)
    : reports(std::move(hostReports)), loop_(loop) {}

// Removes the observer and cancels the timer, so neither can call into a host that has been
// destroyed.
KorvoRemoteHostedPIPHost::~KorvoRemoteHostedPIPHost() {
  loop_.removePassObserver(passObserver_);
  if (snapAnimationTimer) loop_.cancelTimer(*snapAnimationTimer);
}

// Loop time converted to media time, the clock that the layer animations are given.
double KorvoRemoteHostedPIPHost::now() const { return platform::mediaTime(loop_.now()); }

std::optional<std::string> KorvoRemoteHostedPIPHost::presentationKeyForProviderID(
    std::string_view providerID, std::string_view presentationID) {
  return presentationKey(providerID, presentationID);
}

// The scale is the smaller of the height cap over the height and `maxDisplaySize_` over the width.
// A 400×800 source gets 280/800 = 0.35, or 140×280, unless `maxDisplaySize_`/400 is below 0.35.
// Each side is at least 1.
Rect KorvoRemoteHostedPIPHost::displayFrameForWidth(double width, double height) const {
  // A source without a finite positive size gets the fallback card, never a
  // frame of NaN or infinity.
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
    return kFallbackDisplayFrame;
  }
  double scale = kMaxDisplayHeight / height;
  if (maxDisplaySize_ / width < scale) scale = maxDisplaySize_ / width;
  const Rect frame{0, 0, std::max(1.0, width * scale), std::max(1.0, height * scale)};
  // A very small source can still scale to an infinite side, which falls back as well.
  return frame.isFinite() ? frame : kFallbackDisplayFrame;
}

namespace {

// The turn of `sessionID` whose cards are hidden, or null for none.
const std::string* hiddenTurnOf(const std::map<std::string, KorvoRemoteHostedPIPHost::LayoutRecord>& layouts,
                                const std::string& sessionID) {
  // A session without a layout, or with an empty `hiddenTurnID`, hides no turn.
  const auto layout = layouts.find(sessionID);
  return layout == layouts.end() || layout->second->hiddenTurnID.empty() ? nullptr : &layout->second->hiddenTurnID;
}

}  // namespace

// Keeps the stacking order and skips keys that have no card, cards of hidden sessions, hidden
// layers and cards of the session's hidden turn. The returned pointers point into
// `presentationOrder` and `attachments`, so they hold only until either of them changes.
std::vector<KorvoRemoteHostedPIPHost::VisibleCard> KorvoRemoteHostedPIPHost::visibleCards() const {
  std::vector<VisibleCard> visible;
  for (const auto& key : presentationOrder) {
    const auto found = attachments.find(key);
    if (found == attachments.end()) continue;
    const KorvoHostedPIPAttachment& card = *found->second;
    if (hiddenSessionIDs.contains(card.sessionID) || card.rootLayer->isHidden()) continue;
    const std::string* hiddenTurn = hiddenTurnOf(presentationLayouts, card.sessionID);
    if (hiddenTurn != nullptr && *hiddenTurn == card.turnID) continue;
    visible.push_back({&key, &card});
  }
  return visible;
}

std::vector<std::string> KorvoRemoteHostedPIPHost::visiblePresentationIDs() const {
  std::vector<std::string> keys;
  for (const VisibleCard& visible : visibleCards()) keys.push_back(*visible.key);
  return keys;
}

// Walks only this session's cards through the session index, not every stored card. It returns at
// the first one that is stored and not hidden. `storedCardsWalked_` counts each key looked at.
bool KorvoRemoteHostedPIPHost::hasVisiblePresentationForSessionID(const std::string& sessionID) const {
  if (sessionID.empty() || hiddenSessionIDs.contains(sessionID)) return false;
  const std::string* hiddenTurn = hiddenTurnOf(presentationLayouts, sessionID);
  // Only this session's cards: those of a hidden turn are passed over whole.
  for (const auto& [turn, keys] : sessionCards_.orderedCards(sessionID)) {
    if (hiddenTurn != nullptr && *hiddenTurn == turn) continue;
    for (const std::string& key : keys) {
      ++storedCardsWalked_;
      const auto card = attachments.find(key);
      if (card != attachments.end() && !card->second->rootLayer->isHidden()) return true;
    }
  }
  return false;
}

// The reported set is updated even when no callback is set, so a callback set later hears only new
// changes. Stopped sessions are reported before started ones.
void KorvoRemoteHostedPIPHost::emitPresentationActivityChanges() {
  // Sessions whose activity did not change since the last report are as
  // reported, so only the changed ones are compared.
  std::vector<std::string> stopped, started;
  for (const std::string& sessionID : sessionCards_.takeActivityChanges()) {
    const bool active = sessionCards_.hasActiveCard(sessionID);
    if (active == reportedActiveSessionIDs.contains(sessionID)) continue;
    (active ? started : stopped).push_back(sessionID);
  }
  for (const std::string& sessionID : stopped) reportedActiveSessionIDs.erase(sessionID);
  reportedActiveSessionIDs.insert(started.begin(), started.end());
  if (!reports.emitPresentationActivity) return;
  for (const std::string& sessionID : stopped) reports.emitPresentationActivity(sessionID, false);
  for (const std::string& sessionID : started) reports.emitPresentationActivity(sessionID, true);
}

// Keeps the session index in step with `attachments` and the order. It must follow each change to
// a card, and a key with no card is removed from the index.
void KorvoRemoteHostedPIPHost::noteCardChanged(const std::string& key) {
  const auto card = attachments.find(key);
  if (card == attachments.end()) {
    sessionCards_.update(key, std::nullopt);
    return;
  }
  const KorvoHostedPIPAttachment& stored = *card->second;
  sessionCards_.update(key, SessionCardIndex::Card{stored.sessionID, stored.turnID, stored.presentationActive,
                                                   presentationOrder.contains(key)});
}

// `stopped_` is set first, then every card is removed before the layouts, hidden sessions and
// active session are cleared and the panel is released.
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

// A session with visible cards is laid out with animation. Otherwise the panel hides, fading
// unless the layout asks for reduced motion; with no active layout it always fades.
void KorvoRemoteHostedPIPHost::relayoutActiveSessionOrHide() {
  const LayoutRecord layout = activeLayout();
  if (layout && hasVisiblePresentationForSessionID(layout->sessionID)) {
    requestLayout(layout, true);
  } else {
    hidePanelForLayoutChange(layout && layout->reducedMotion);
  }
}

void KorvoRemoteHostedPIPHost::emitHostAction(const std::string& sessionID, const std::string& scope,
                                              const std::string& presentationID,
                                              const std::string& turnID, double x, double y) {
  // Without a callback set, the action is dropped.
  if (reports.emitHostAction) reports.emitHostAction(sessionID, scope, presentationID, turnID, x, y);
}

}  // namespace korvo::pipdeck
