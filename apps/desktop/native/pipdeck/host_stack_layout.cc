// Where the cards stack: one candidate layout per corner of the active
// session's web viewport, and the per-session records they come from.
#include <algorithm>
#include <cmath>

#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"

namespace korvo::pipdeck {

using platform::Rect;

namespace {

// Gap between the viewport edge and the card at the corner.
constexpr double kCornerMargin = 16;
// Free space the viewport must have beyond the largest card in each direction before any stack is
// laid out.
constexpr double kFitMargin = 32;
// Largest offset between two neighbouring cards.
constexpr double kStackStep = 24;
// Largest total spread from the first card to the last.
constexpr double kMaxSpread = 96;

// With bit 1 cleared, any other set bit means a right corner: of 0 to 3, that is 1 and 3. Together
// with isTopCorner, 0 is top-left, 1 top-right, 2 bottom-left and 3 bottom-right.
bool isRightCorner(std::int64_t corner) { return (corner & ~std::int64_t{2}) != 0; }
// Top corners are placed from maxY, because the frames are in screen coordinates with y growing
// upward.
bool isTopCorner(std::int64_t corner) { return corner < 2; }

}  // namespace

void KorvoRemoteHostedPIPHost::updatePresentationLayoutForSessionID(
    const std::string& sessionID, const std::shared_ptr<platform::View>& ownerView, const Rect& viewport,
    double zoomFactor, bool visible, bool reducedMotion) {
  applyWaitingLayout();
  platform::Window* window = ownerView ? ownerView->window() : nullptr;
  const auto ownerWindow = window != nullptr ? window->weak_from_this() : std::weak_ptr<platform::Window>();
  // Without a live owner window or a session id, nothing is recorded.
  if (ownerWindow.expired() || sessionID.empty()) return;

  LayoutRecord& layout = presentationLayouts[sessionID];
  if (!layout) layout = std::make_shared<KorvoHostedPresentationLayout>();
  layout->sessionID = sessionID;
  layout->ownerWindow = ownerWindow;
  // A zoom factor that is not a finite positive number counts as 1.
  const double z = std::isfinite(zoomFactor) && zoomFactor > 0 ? zoomFactor : 1;
  const double contentHeight = window->contentView() ? window->contentView()->bounds().height() : 0;
  // Turns a top-left-origin viewport, scaled by the zoom, into bottom-left content coordinates.
  // Example: content height 900, viewport y 100, height 600, zoom 1 gives a y of 900 − 700 = 200.
  layout->viewportInContent = {viewport.minX() * z, contentHeight - (viewport.minY() + viewport.height()) * z,
                               viewport.width() * z, viewport.height() * z};
  layout->visible = visible;
  layout->reducedMotion = reducedMotion;
  // A visible update makes its session active. A hidden update to the session that is already
  // active is still applied, so that session's cards follow it.
  if (visible) activeSessionID = sessionID;
  if (activeSessionID == sessionID) applyLayout(layout, true);
}

void KorvoRemoteHostedPIPHost::clearPresentationLayoutForSessionID(const std::string& sessionID) {
  applyWaitingLayout();
  const auto found = presentationLayouts.find(sessionID);
  // Read before the erase, which destroys the record that holds it.
  const bool reducedMotion = found != presentationLayouts.end() && found->second->reducedMotion;
  if (found != presentationLayouts.end()) presentationLayouts.erase(found);
  // Clearing a session that is not active removes only its record.
  if (activeSessionID != sessionID || sessionID.empty()) return;
  activeSessionID.clear();
  hidePanelForLayoutChange(reducedMotion);
}

void KorvoRemoteHostedPIPHost::setHiddenTurnForSessionID(const std::string& sessionID, const std::string& turnID) {
  // A layout that waits was asked for with the cards shown as they were.
  applyWaitingLayout();
  // The record is made here if it is missing, so a turn can be hidden before the session's first
  // layout update. An empty turn id means no hidden turn.
  LayoutRecord& layout = presentationLayouts[sessionID];
  if (!layout) layout = std::make_shared<KorvoHostedPresentationLayout>();
  layout->hiddenTurnID = turnID;
}

void KorvoRemoteHostedPIPHost::setSessionHidden(const std::string& sessionID, bool hidden) {
  applyWaitingLayout();
  if (hidden) {
    hiddenSessionIDs.insert(sessionID);
  } else {
    hiddenSessionIDs.erase(sessionID);
  }
  // Applies the active layout again whichever session changed, because the set of visible cards
  // may have changed.
  const auto active = presentationLayouts.find(activeSessionID);
  if (active != presentationLayouts.end()) applyLayout(active->second, true);
}

std::vector<KorvoPIPStackLayout> KorvoRemoteHostedPIPHost::stackLayoutsForLayout(
    const KorvoHostedPresentationLayout& layout) const {
  // The visible cards are taken once and shared by all four corners.
  const std::vector<VisibleCard> cards = visibleCards();
  std::vector<KorvoPIPStackLayout> layouts;
  for (std::int64_t corner = 0; corner < 4; ++corner) {
    auto stack = stackLayoutForCards(layout, corner, cards);
    // All four corners or none: one corner without a layout empties the whole result.
    if (!stack) return {};
    layouts.push_back(std::move(*stack));
  }
  return layouts;
}

std::optional<KorvoPIPStackLayout> KorvoRemoteHostedPIPHost::stackLayoutForLayout(
    const KorvoHostedPresentationLayout& layout, std::int64_t corner) const {
  return stackLayoutForCards(layout, corner, visibleCards());
}

std::optional<KorvoPIPStackLayout> KorvoRemoteHostedPIPHost::stackLayoutForCards(
    const KorvoHostedPresentationLayout& layout, std::int64_t corner, const std::vector<VisibleCard>& cards) const {
  const auto owner = layout.ownerWindow.lock();
  // Null when the owner window is gone, has no content view, or there are no cards; the frames
  // below rely on there being at least one card.
  if (!owner || !owner->contentView() || cards.empty()) return std::nullopt;
  const Rect v = owner->convertRectToScreen(owner->contentView()->convertRectToWindow(layout.viewportInContent));

  // A viewport or card size that is not a finite number gives no layout (and
  // the panel hides), rather than frames of NaN; the fit test is written so
  // that NaN fails it too.
  if (!v.isFinite()) return std::nullopt;
  double maxW = 0, maxH = 0;
  for (const VisibleCard& visible : cards) {
    const platform::Size size = visible.card->displaySize;
    if (!size.isFinite()) return std::nullopt;
    maxW = std::max(maxW, size.width);
    maxH = std::max(maxH, size.height);
  }
  // Written as a negated >= so that a NaN maximum fails the fit too.
  if (!(v.width() >= maxW + kFitMargin) || !(v.height() >= maxH + kFitMargin)) return std::nullopt;

  const std::size_t n = cards.size();
  double step = 0;
  if (n > 1) {
    // Example: a 800×600 viewport with a largest card of 320×180 leaves min(448, 388), clamped to
    // 96. With 3 cards the share is 48 and the step is 24; with 9 cards the share is 12 and the
    // step is 12.
    const double spread =
        std::clamp(std::min(v.width() - maxW - kFitMargin, v.height() - maxH - kFitMargin), 0.0, kMaxSpread);
    const double share = spread / static_cast<double>(n - 1);
    step = share <= kStackStep ? share : kStackStep;
  }

  std::vector<Rect> frames;
  for (std::size_t i = 0; i < n; ++i) {
    const platform::Size size = cards[i].card->displaySize;
    // The last card gets no offset and sits at the corner; each earlier card is one step further
    // toward the viewport's middle.
    const double d = step * static_cast<double>(n - 1 - i);
    const double x = isRightCorner(corner) ? v.maxX() - kCornerMargin - size.width - d
                                           : v.minX() + kCornerMargin + d;
    const double y = isTopCorner(corner) ? v.maxY() - kCornerMargin - size.height - d
                                         : v.minY() + kCornerMargin + d;
    frames.push_back({x, y, size.width, size.height});
  }
  Rect united = frames.front();
  for (const Rect& frame : frames) united = united.unionWith(frame);
  // The panel is grown by a further margin while the follower motion is active.
  const double outset =
      KorvoPIPStackLayout::kPanelOutset + (followerMotion.isActive() ? KorvoPIPFollowerMotionModel::kPanelEnlargement : 0);

  KorvoPIPStackLayout stack;
  stack.panelFrame = united.insetBy(-outset, -outset);
  stack.presentationFrames.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Card frames are stored relative to the panel's origin, since they are placed inside the
    // panel.
    stack.presentationFrames.emplace(*cards[i].key,
                                     frames[i].offsetBy(-stack.panelFrame.minX(), -stack.panelFrame.minY()));
  }
  return stack;
}

}  // namespace korvo::pipdeck
