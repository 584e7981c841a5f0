// Dropping the dragged stack: the corner it goes to, the card snap that flies
// every card there on its own spring, the front one first, and the ways the
// snap ends (at rest, interrupted, or placed at once).
#include <algorithm>
#include <limits>

#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/snap_motion.h"
#include "apps/desktop/native/pipdeck/stack_animation.h"
#include "platform/layer_tree/transaction.h"

namespace korvo::pipdeck {

using platform::Point;
using platform::Rect;

namespace {

// The amount the panel grows on each side while cards trail. Layouts made for trailing cards are
// shrunk back by this amount when cards come to rest.
constexpr double kEnlargement = KorvoPIPFollowerMotionModel::kPanelEnlargement;
constexpr double kEnvelopeMargin = 24;

// The first frame starts the union; later frames widen it.
Rect unite(const std::optional<Rect>& sum, const Rect& frame) { return sum ? sum->unionWith(frame) : frame; }

}  // namespace

void KorvoRemoteHostedPIPHost::beginDraggingPanel() {
  applyWaitingLayout();
  if (panel) panel->allowsUnconstrainedFrame = true;
  beginFollowerMotion();
}

// The dropped card goes to the front first, then the stack snaps to whichever of the four corner
// layouts has its centre nearest the panel's centre. Fewer or more than four layouts, or no panel,
// hides the panel instead.
void KorvoRemoteHostedPIPHost::finishDraggingPanelWithVelocity(Point velocity, const std::string& presentationID) {
  applyWaitingLayout();
  bringToFront(presentationID);
  const LayoutRecord record = activeLayout();
  const bool reducedMotion = record && record->reducedMotion;
  const std::vector<KorvoPIPStackLayout> layouts = record ? stackLayoutsForLayout(*record) : std::vector<KorvoPIPStackLayout>{};
  if (layouts.size() != 4 || !panel) {
    hidePanelForLayoutChange(reducedMotion);
    return;
  }
  // While two or more cards trail, the panel and the layouts' panels are
  // both enlarged alike, which leaves their centres where they are.
  const Point dropped = panel->frame().center();
  // Squared distances are compared, so no square root is needed. The strict comparison keeps the
  // lower index on a tie.
  std::size_t corner = 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const Point d = layouts[i].panelFrame.center() - dropped;
    const double distance = d.x * d.x + d.y * d.y;
    if (distance < nearest) {
      nearest = distance;
      corner = i;
    }
  }
  preferredCorner = static_cast<std::int64_t>(corner);
  if (reducedMotion) {
    cancelSnapAnimation();
    applyStackLayoutImmediately(layouts[corner]);
  } else {
    animatePresentationsToStackLayout(layouts[corner], velocity);
  }
}

// The unconstrained flag is read before cancelSnapAnimation and set again after it, so it keeps
// the value it had before the cancel.
void KorvoRemoteHostedPIPHost::animatePresentationsToStackLayout(const std::optional<KorvoPIPStackLayout>& layout,
                                                                 Point initialVelocity) {
  applyWaitingLayout();
  const bool unconstrained = panel && panel->allowsUnconstrainedFrame;
  cancelSnapAnimation();
  if (!layout || !panel || presentationOrder.empty()) return;
  panel->allowsUnconstrainedFrame = unconstrained;
  const Point velocity = limitSnapSpeed(initialVelocity);
  // The resting panel has the ordinary margin even when the layout was made
  // for trailing cards.
  const double inset = followerMotion.isActive() ? kEnlargement : 0;
  const Rect finalPanel = layout->panelFrame.insetBy(inset, inset);

  // starts and targets are screen frames; finals are relative to the resting panel, e.g. a target
  // at (1100, 700) in a final panel at (1076, 676) gives (24, 24).
  PresentationFrames starts, targets, finals;  // starts and targets on screen
  std::optional<Rect> flown;
  for (const auto& key : presentationOrder) {
    const auto card = attachments.find(key);
    const auto frame = layout->presentationFrames.find(key);
    // Cards that are missing, hidden or absent from the layout do not fly and stay out of the
    // envelope.
    if (card == attachments.end() || card->second->rootLayer->isHidden() ||
        frame == layout->presentationFrames.end()) {
      continue;
    }
    const Rect start = card->second->rootLayer->frame().offsetBy(panel->frame().minX(), panel->frame().minY());
    const Rect target = frame->second.offsetBy(layout->panelFrame.minX(), layout->panelFrame.minY());
    starts[key] = start;
    targets[key] = target;
    finals[key] = target.offsetBy(-finalPanel.minX(), -finalPanel.minY());
    flown = unite(unite(flown, start), target);
  }
  // No card to fly: the cards are placed at once and the panel is constrained again.
  if (!flown) {
    applyStackLayoutImmediately(layout);
    panel->allowsUnconstrainedFrame = false;
    return;
  }
  // The panel grows to an envelope around every start and target for the
  // flight; trajectories are relative to its origin.
  const Rect envelope = flown->insetBy(-kEnvelopeMargin, -kEnvelopeMargin);
  const Point o = envelope.origin;
  std::map<std::string, KorvoPIPSnapTrajectory> trajectories;
  PresentationFrames startsInEnvelope;
  double maximumDelay = 0;
  // presentationOrder ends with the front card, so counting down gives it 0. For three cards the
  // counts are 2, 1, 0: only the front card takes the release velocity, and each card behind it
  // waits the delay for its count.
  std::size_t inFront = presentationOrder.size();
  for (const std::string& key : presentationOrder) {
    --inFront;
    const auto start = starts.find(key);
    if (start == starts.end()) continue;
    const KorvoPIPSnapTrajectory trajectory{start->second.origin - o, targets.at(key).origin - o,
                                            inFront == 0 ? velocity : Point{},
                                            KorvoPIPSnapTrajectory::delayForCardsInFront(inFront)};
    maximumDelay = std::max(maximumDelay, trajectory.delay);
    trajectories[key] = trajectory;
    startsInEnvelope[key] = start->second.offsetBy(-o.x, -o.y);
  }

  // The panel's shadow and mouse settings are saved before the flight turns them off.
  snapPanelHadShadow = panel->hasShadow();
  snapPanelIgnoredMouseEvents = panel->ignoresMouseEvents();
  presentationSnapActive = true;
  snapTrajectories = std::move(trajectories);
  snapFinalPresentationFrames = std::move(finals);
  snapFinalPanelFrameRelativeToEnvelope = finalPanel.offsetBy(-o.x, -o.y);
  snapMaximumDelay = maximumDelay;
  snapStartedTimestamp = now();

  panel->setHasShadow(false);
  panel->setIgnoresMouseEvents(true);
  if (contentView) contentView->suspendHoverForMotion();
  // Nothing moves on screen yet: the panel grows around the cards.
  placeCardsInPanel(startsInEnvelope, envelope, true);
  basePresentationFrames = std::move(startsInEnvelope);
  followerMotion.reset();
  startSnapTimer();
}

// A tick samples every trajectory at the elapsed time inside one transaction, so all cards move
// together. The snap ends when each card is past its delay and settled at its target, or once
// elapsed passes the longest delay plus kSnapTimeCap.
void KorvoRemoteHostedPIPHost::presentationSnapTick() {
  const double elapsed = now() - snapStartedTimestamp;
  bool settled = true;
  {
    platform::ScopedTransaction transaction;
    for (const auto& key : presentationOrder) {
      const auto card = attachments.find(key);
      const auto trajectory = snapTrajectories.find(key);
      if (card == attachments.end() || trajectory == snapTrajectories.end()) continue;
      const KorvoPIPSnapTrajectory::Sample sample = trajectory->second.sampleAtElapsed(elapsed);
      card->second->setPresentationOrigin(sample.origin);
      settled = settled && elapsed >= trajectory->second.delay &&
                isSettled(sample.origin, trajectory->second.targetOrigin, sample.velocity);
    }
  }
  if (settled || elapsed >= snapMaximumDelay + kSnapTimeCap) completePresentationSnapAnimation();
}

void KorvoRemoteHostedPIPHost::completePresentationSnapAnimation() {
  applyWaitingLayout();
  if (!presentationSnapActive || !panel) return;
  // Cards that settled do not move; after the time cap the others jump the
  // rest of the way.
  const Point envelopeOrigin = panel->frame().origin;
  placeCardsInPanel(snapFinalPresentationFrames,
                    snapFinalPanelFrameRelativeToEnvelope.offsetBy(envelopeOrigin.x, envelopeOrigin.y), true);
  basePresentationFrames = snapFinalPresentationFrames;
  followerMotion.reset();
  clearSnapAnimationState();
  if (contentView) {
    contentView->reconcileHoverAfterMotion();
    contentView->resetCursorRects();
  }
}

// Fits the panel around the visible cards where they stand now, with a kPanelOutset margin,
// without moving them on screen. Hidden cards keep their opacity because showOnlyPlacedCards is
// false.
void KorvoRemoteHostedPIPHost::normalizeCurrentPresentationLayout() {
  applyWaitingLayout();
  if (!panel || presentationOrder.empty()) return;
  const Point origin = panel->frame().origin;
  PresentationFrames onScreen;
  std::optional<Rect> shown;
  for (const auto& key : presentationOrder) {
    const auto card = attachments.find(key);
    if (card == attachments.end() || card->second->rootLayer->isHidden()) continue;
    const Rect frame = card->second->rootLayer->frame().offsetBy(origin.x, origin.y);
    onScreen[key] = frame;
    shown = unite(shown, frame);
  }
  if (!shown) return;
  const double margin = KorvoPIPStackLayout::kPanelOutset;
  const Rect fitted = shown->insetBy(-margin, -margin);
  PresentationFrames inPanel;
  // Screen frames made relative to the fitted panel, e.g. a card at (300, 200) in a panel at (280,
  // 180) sits at (20, 20).
  for (const auto& [key, frame] : onScreen) inPanel[key] = frame.offsetBy(-fitted.minX(), -fitted.minY());
  // The cards stay where the interrupted snap left them.
  placeCardsInPanel(inPanel, fitted, false);
  basePresentationFrames = std::move(inPanel);
  followerMotion.reset();
  if (contentView) {
    contentView->refreshHoverOverlayFrame();
    contentView->resetCursorRects();
  }
}

void KorvoRemoteHostedPIPHost::applyStackLayoutImmediately(const std::optional<KorvoPIPStackLayout>& layout) {
  applyWaitingLayout();
  if (!layout || !panel) return;
  // A layout made for trailing cards, placed for cards at rest.
  const double inset = followerMotion.isActive() ? kEnlargement : 0;
  PresentationFrames frames;
  // The panel origin moves by +inset and each card by -inset, so cards keep their screen places.
  // For example, with inset 10 the panel goes from (100, 100) to (110, 110) and a card from (30,
  // 30) to (20, 20): both are at (130, 130) on screen.
  for (const auto& [key, frame] : layout->presentationFrames) frames[key] = frame.offsetBy(-inset, -inset);
  placeCardsInPanel(frames, layout->panelFrame.insetBy(inset, inset), true);
  basePresentationFrames = std::move(frames);
  followerMotion.reset();
  if (contentView) {
    contentView->refreshHoverOverlayFrame();
    contentView->resetCursorRects();
  }
}

// Places each card at its frame and gives it a z from its place in presentationOrder. With
// showOnlyPlacedCards, cards without a frame go transparent. Stack animations are removed so the
// new frames take hold at once, and the panel frame is set in the same transaction before the
// flush.
void KorvoRemoteHostedPIPHost::placeCardsInPanel(const PresentationFrames& frames, const Rect& panelFrame,
                                                 bool showOnlyPlacedCards) {
  panel->disableScreenUpdatesUntilFlush();
  {
    platform::ScopedTransaction transaction;
    // z starts at -1 and increases before any key is skipped, so z always equals the key's index,
    // even for keys without a card.
    double z = -1;
    for (const std::string& key : presentationOrder) {
      ++z;
      const auto card = attachments.find(key);
      if (card == attachments.end()) continue;
      const auto& root = card->second->rootLayer;
      const auto frame = frames.find(key);
      if (showOnlyPlacedCards) root->setOpacity(frame != frames.end() ? 1.0f : 0.0f);
      if (frame == frames.end()) continue;
      root->removeAnimationForKey(kStackPositionAnimation);
      root->removeAnimationForKey(kStackBoundsAnimation);
      card->second->setPresentationFrame(frame->second);
      root->setZPosition(z);
    }
    panel->setFrame(panelFrame, false);
  }
  platform::Transaction::flush();
}

}  // namespace korvo::pipdeck
