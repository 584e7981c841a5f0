// Putting a stack layout on screen: the panel as a child of the owner window,
// the cards eased into place, the panel's fades and the hide blur; and a
// burst of card changes in one pass of the loop placing the cards once.
#include <algorithm>
#include <utility>

#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "apps/desktop/native/pipdeck/stack_animation.h"
#include "platform/layer_tree/transaction.h"

namespace korvo::pipdeck {

using platform::Rect;
using platform::ScopedTransaction;

// What the screen takes is what a pass of the loop leaves at its end, so a
// burst of card changes in one pass (an app publishing many cards at once)
// places the cards once, not once per change:
// - A card change inside a pass (a sink operation; a script call that a
//   worker's call runs in a block) asks for the layout; it waits for the end
//   of the pass, where the latest record asked for is applied once, with
//   its `animated`. A card change outside a pass (script on the main thread
//   between passes) applies at once, as before.
// - Whatever else places the cards, moves, shows or hides the panel, reads
//   the placement to move it or find the card under the pointer, changes
//   which cards show (a hidden turn or session), or shows the screen
//   mid-pass (a flush) applies the waiting layout first: other applications,
//   hides, a layout update or clear, drags, snaps, springs and their ticks,
//   follower motion, a click that restacks, a press of the hover's close or
//   more button, removals that end every motion, stopping. So once motion settles the screen is that of applying every
//   request in order.
// What differs from that: animations start from where the cards showed, not
// from a placement no screen showed; and state that only such a placement
// would have set (a hover it ended, a hidden card's frame) stays.
void KorvoRemoteHostedPIPHost::requestLayout(LayoutRecord layout, bool animated) {
  if (!loop_.isInPass()) {
    applyLayout(std::move(layout), animated);
    return;
  }
  waitingLayout_ = WaitingLayout{std::move(layout), animated};
}

void KorvoRemoteHostedPIPHost::applyWaitingLayout() {
  if (!waitingLayout_) return;
  WaitingLayout waiting = std::move(*waitingLayout_);
  waitingLayout_.reset();
  applyLayout(std::move(waiting.layout), waiting.animated);
}

void KorvoRemoteHostedPIPHost::applyLayout(LayoutRecord layout, bool animated) {
  applyWaitingLayout();
  if (!layout) return;
  const auto owner = layout->ownerWindow.lock();
  if (!panel || !layout->visible || !owner || owner->isMiniaturized() ||
      !hasVisiblePresentationForSessionID(layout->sessionID)) {
    hidePanelForLayoutChange(layout->reducedMotion);
    return;
  }
  const bool wasVisible = panel->isVisible();
  const bool draggingStack = contentView && contentView->dragging;
  const bool springPanel = animated && wasVisible && !layout->reducedMotion && !draggingStack;
  if (snapAnimationTimer) cancelSnapAnimation();
  if (followerMotion.isActive()) endFollowerMotion();

  // Every corner passes or fails the same fit test, so the chosen corner
  // stands for all four.
  const std::optional<KorvoPIPStackLayout> chosen =
      stackLayoutForCards(*layout, std::clamp<std::int64_t>(preferredCorner, 0, 3), visibleCards());
  if (!chosen) {
    hidePanelForLayoutChange(layout->reducedMotion);
    return;
  }
  if (panel->parentWindow() != owner.get()) {
    if (platform::Window* parent = panel->parentWindow()) parent->removeChildWindow(*panel);
    owner->addChildWindow(panel, platform::WindowOrderingMode::kAbove);
  }
  resetVisibilityEffects();

  applyPresentationFrames(chosen->presentationFrames, animated && wasVisible);
  if (springPanel) {
    animatePanelToFrame(chosen->panelFrame, {});
  } else if (draggingStack) {
    // The stack stays under the pointer that drags it; the drop places it.
    panel->setFrame({panel->frame().origin, chosen->panelFrame.size}, true);
  } else {
    cancelSnapAnimation();
    panel->setFrame(chosen->panelFrame, true);
  }
  if (!wasVisible) showPanelWithFade(!layout->reducedMotion);
}

void KorvoRemoteHostedPIPHost::applyPresentationFrames(const PresentationFrames& frames, bool animated) {
  applyWaitingLayout();
  if (contentView && !contentView->hoveredPresentationID.empty()) {
    const std::string& hovered = contentView->hoveredPresentationID;
    const auto card = attachments.find(hovered);
    const auto frame = frames.find(hovered);
    if (card == attachments.end() || frame == frames.end() ||
        card->second->rootLayer->frame() != frame->second) {
      contentView->clearHoverOverlayAnimated(false);
    }
  }
  basePresentationFrames = frames;

  const double time = now();
  const bool animate = animated && !usesReducedMotion();
  std::size_t i = 0;
  for (auto key = presentationOrder.begin(); key != presentationOrder.end(); ++key, ++i) {
    const auto card = attachments.find(*key);
    if (card == attachments.end()) continue;
    const auto& root = card->second->rootLayer;
    const auto frame = frames.find(*key);
    {
      // A card without a frame disappears at once, without a fade.
      ScopedTransaction transaction;
      root->setOpacity(frame != frames.end() ? 1.0f : 0.0f);
    }
    if (frame == frames.end()) continue;

    const platform::LayerPresentation shown = root->presentationLayer(time);
    root->removeAnimationForKey(kStackPositionAnimation);
    root->removeAnimationForKey(kStackBoundsAnimation);
    {
      ScopedTransaction transaction;
      card->second->setPresentationFrame(frame->second);
      root->setZPosition(static_cast<double>(i));
    }
    if (!animate) continue;
    const auto inFront = static_cast<double>(presentationOrder.size() - 1 - i);
    const double duration = kStackDuration + kStackDelayPerCard * inFront;
    root->addAnimation({"position", shown.position, root->position(), time, duration, kStackEasing},
                       kStackPositionAnimation);
    if (shown.bounds != root->bounds()) {
      root->addAnimation({"bounds", shown.bounds, root->bounds(), time, duration, kStackEasing},
                         kStackBoundsAnimation);
    }
  }
  if (contentView) {
    contentView->refreshHoverOverlayFrame();
    contentView->resetCursorRects();
  }
}

void KorvoRemoteHostedPIPHost::showPanelWithFade(bool fade) {
  applyWaitingLayout();
  if (!panel) return;
  const platform::Window* parent = panel->parentWindow();
  if (parent == nullptr || parent->windowNumber() <= 0) return;
  panel->setAlphaValue(fade ? 0 : 1);
  panel->orderWindow(platform::WindowOrderingMode::kAbove, parent->windowNumber());
  if (fade) panel->animateAlphaValue(1, kFadeDuration, kStackEasing, loop_);
}

void KorvoRemoteHostedPIPHost::hidePanelForLayoutChange(bool reducedMotion) {
  applyWaitingLayout();
  cancelSnapAnimation();
  endFollowerMotion();
  if (!panel || !panel->isVisible()) return;
  const std::uint64_t generation = ++visibilityGeneration;
  if (reducedMotion) {
    panel->orderOut();
    return;
  }
  const double time = now();
  {
    ScopedTransaction transaction;
    forEachStoredCard([&](const std::string& key, const KorvoHostedPIPAttachment& card) {
      card.rootLayer->setFilters({{"CIGaussianBlur", kHideBlurName, {{"inputRadius", kHideBlurRadius}}}});
      card.rootLayer->addAnimation({kHideBlurKeyPath, 0.0, kHideBlurRadius, time, kFadeDuration, kStackEasing},
                                   kHideBlurName);
      blurredCards_.insert(key);
    });
  }
  // Only the panel that faded goes, and only if no show, hide or reset came since.
  panel->animateAlphaValue(0, kFadeDuration, kStackEasing, loop_,
                           [weakHost = weak_from_this(), weakPanel = std::weak_ptr(panel), generation] {
                             const auto host = weakHost.lock();
                             const auto faded = weakPanel.lock();
                             if (host && faded && host->visibilityGeneration == generation) faded->orderOut();
                           });
}

void KorvoRemoteHostedPIPHost::resetVisibilityEffects() {
  applyWaitingLayout();
  ++visibilityGeneration;
  if (contentView) {
    const auto& layer = contentView->layer();
    layer->removeAllAnimations();
    ScopedTransaction transaction;
    layer->setOpacity(1);
    layer->setFilters({});
    // Only a hide blurs a card, so the others have nothing to clear.
    for (const std::string& key : std::exchange(blurredCards_, {})) {
      if (const auto root = rootLayerForPresentationID(key)) {
        root->removeAnimationForKey(kHideBlurName);
        root->setFilters({});
      }
    }
  }
  if (panel) panel->setAlphaValue(1);
}

bool KorvoRemoteHostedPIPHost::usesReducedMotion() const {
  const LayoutRecord layout = activeLayout();
  return layout && layout->reducedMotion;
}

std::shared_ptr<platform::Layer> KorvoRemoteHostedPIPHost::rootLayerForPresentationID(
    const std::string& key) const {
  const auto card = attachments.find(key);
  return card == attachments.end() ? nullptr : card->second->rootLayer;
}

Rect KorvoRemoteHostedPIPHost::localFrameForPresentationID(const std::string& key) const {
  // Asked for every card of the order on each layout: no copy of the layer's pointer.
  const auto card = attachments.find(key);
  return card == attachments.end() ? Rect{} : card->second->rootLayer->presentationLayer(now()).frame();
}

std::string KorvoRemoteHostedPIPHost::presentationIDAtPoint(platform::Point point) {
  applyWaitingLayout();
  for (auto it = presentationOrder.rbegin(); it != presentationOrder.rend(); ++it) {
    const auto root = rootLayerForPresentationID(*it);
    if (!root || root->isHidden() || root->opacity() <= 0) continue;
    if (localFrameForPresentationID(*it).contains(point)) return *it;
  }
  return {};
}

}  // namespace korvo::pipdeck
