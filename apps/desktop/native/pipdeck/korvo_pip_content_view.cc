/*
 * Builds and drives the hover chrome of the card panel: a gradient overlay layer that is moved
 * into the hovered card's root layer, and close and more buttons placed at that card's top left.
 * The hovered card's key lives in hoveredPresentationID. refreshHoverOverlayFrame places
 * everything for it, and setHoverOverlayVisible fades it in or out; both give way to
 * isHoverSuppressed while the stack moves. Card geometry, labels, menus and motion state come from
 * the host, which is held weakly and checked on each path. suspendHoverForMotion and
 * reconcileHoverAfterMotion bracket a drag: the first drops the hover, and the second re-reads the
 * pointer afterwards.
 */
#include "apps/desktop/native/pipdeck/korvo_pip_content_view.h"

#include "apps/desktop/native/pipdeck/korvo_pip_icon_data.h"
#include "apps/desktop/native/pipdeck/korvo_remote_hosted_pip_host.h"
#include "platform/layer_tree/transaction.h"
#include "platform/window_server/window.h"
#include "platform/window_server/window_server.h"

namespace korvo::pipdeck {

using platform::Color;
using platform::Rect;

namespace {

constexpr double kButtonInset = 16;
constexpr double kButtonSpacing = 8;
// With 28 pt buttons this leaves 16 pt between the card's top and the buttons' top, the same as
// the left inset.
constexpr double kButtonTop = 44;  // from the card's top edge to the buttons' bottom
// The overlay sits above the card's own content inside its root layer, and the buttons sit above
// that.
constexpr double kOverlayLayerZ = 1000;
constexpr double kChromeButtonZ = 2000;

std::shared_ptr<platform::GradientLayer> makeHoverOverlay() {
  auto overlay = std::make_shared<platform::GradientLayer>();
  const Color grey{149.0 / 255.0, 149.0 / 255.0, 148.0 / 255.0, 0.4};
  overlay->setColors({grey, {grey.red, grey.green, grey.blue, 0}});
  overlay->setStartPoint({0.5, 1.0});
  overlay->setEndPoint({0.5, 0.0});
  overlay->setCornerRadius(20);
  overlay->setMasksToBounds(true);
  // The overlay starts invisible; only setHoverOverlayVisible raises its opacity.
  overlay->setOpacity(0);
  overlay->setZPosition(kOverlayLayerZ);
  return overlay;
}

}  // namespace

bool KorvoPIPContentView::acceptsFirstMouse(const platform::Event*) const { return true; }

void KorvoPIPContentView::viewDidMoveToWindow() {
  platform::View::viewDidMoveToWindow();
  // Guarded so that moving to another window does not add a second overlay and a second pair of
  // buttons.
  if (movedToWindowBefore_) return;
  movedToWindowBefore_ = true;
  hoverOverlayLayer = makeHoverOverlay();
  // makeChromeButton calls shared_from_this, so the view must already be owned by a shared_ptr
  // when it first enters a window.
  closeButton = makeChromeButton(true, &KorvoPIPContentView::closePressed);
  moreButton = makeChromeButton(false, &KorvoPIPContentView::morePressed);
  refreshHoverOverlayFrame();
}

void KorvoPIPContentView::layout() {
  platform::View::layout();
  // Keeps the overlay and buttons on the hovered card after a resize.
  refreshHoverOverlayFrame();
}

void KorvoPIPContentView::resetCursorRects() {
  platform::View::resetCursorRects();
  const auto host = pipHost.lock();
  if (!host) return;
  for (const auto& key : host->presentationOrder) {
    addCursorRect(host->localFrameForPresentationID(key), platform::Cursor::kPointingHand);
  }
}

std::shared_ptr<KorvoPIPChromeButton> KorvoPIPContentView::makeChromeButton(
    bool close, void (KorvoPIPContentView::*action)()) {
  auto button = std::make_shared<KorvoPIPChromeButton>(
      Rect(0, 0, KorvoPIPChromeButton::kSize, KorvoPIPChromeButton::kSize));
  button->setBordered(false);
  button->layer()->setZPosition(kChromeButtonZ);
  button->setImagePosition(platform::Button::ImagePosition::kImageOnly);
  button->setImageScaling(platform::Button::ImageScaling::kNone);
  button->setImage(platform::Image::withData(KorvoPIPIconData(close)));
  // The view owns the button, so the action holds the view weakly; once the view is gone a press
  // does nothing.
  button->setAction([weak = std::weak_ptr(std::static_pointer_cast<KorvoPIPContentView>(shared_from_this())),
                     action] {
    if (const auto view = weak.lock()) ((*view).*action)();
  });
  button->setHidden(true);
  addSubview(button);
  return button;
}

// A press acts on the hover as the cards stand after every change before
// it: a layout still waiting may move the card or end the hover.
void KorvoPIPContentView::closePressed() {
  const auto host = pipHost.lock();
  if (!host) return;
  host->applyWaitingLayout();
  host->closeTurnForPresentationID(hoveredPresentationID);
}

void KorvoPIPContentView::morePressed() {
  const auto host = pipHost.lock();
  if (!host || !moreButton) return;
  host->applyWaitingLayout();
  const Rect button = moreButton->frame();
  // The menu is anchored at the more button's min corner, 4 pt past its minY edge.
  host->showHideMenuForPresentationID(hoveredPresentationID, *this, {button.minX(), button.minY() - 4});
}

void KorvoPIPContentView::clearHoverOverlayAnimated(bool animated) {
  menuOpen = false;
  hoveredPresentationID.clear();
  setHoverOverlayVisible(false, animated);
}

void KorvoPIPContentView::resetHoverOverlay() {
  clearHoverOverlayAnimated(false);
  // The buttons are also hidden here because setHoverOverlayVisible returns before touching them
  // when there is no overlay layer.
  if (hoverOverlayLayer) hoverOverlayLayer->removeFromSuperlayer();
  if (closeButton) closeButton->setHidden(true);
  if (moreButton) moreButton->setHidden(true);
}

void KorvoPIPContentView::refreshHoverOverlayFrame() {
  if (isHoverSuppressed()) {
    setHoverOverlayVisible(false, false);
    return;
  }
  if (hoveredPresentationID.empty()) return;
  const auto host = pipHost.lock();
  const auto root = host ? host->rootLayerForPresentationID(hoveredPresentationID) : nullptr;
  // A hovered key whose card no longer has a root layer means the card is gone, so all hover state
  // is dropped.
  if (!root) {
    resetHoverOverlay();
    return;
  }
  if (!hoverOverlayLayer || !closeButton || !moreButton) return;
  platform::ScopedTransaction transaction;
  // Reparented only when needed, so a repeated refresh does not reinsert the layer.
  if (hoverOverlayLayer->superlayer() != root.get()) root->addSublayer(hoverOverlayLayer);
  hoverOverlayLayer->setFrame(root->bounds());
  const Rect card = host->localFrameForPresentationID(hoveredPresentationID);
  const double size = KorvoPIPChromeButton::kSize;
  // For a card with minX 100 and maxY 300, close lands at (116, 256) and more at (152, 256), since
  // 116 + 28 + 8 = 152.
  closeButton->setFrame({card.minX() + kButtonInset, card.maxY() - kButtonTop, size, size});
  moreButton->setFrame(
      {card.minX() + kButtonInset + size + kButtonSpacing, card.maxY() - kButtonTop, size, size});
  // Labels are read from the host on each refresh, so a changed label shows at the next layout or
  // hover.
  closeButton->setToolTip(host->closeTurnLabel);
  closeButton->setAccessibilityLabel(host->closeTurnLabel);
  moreButton->setToolTip(host->moreLabel);
  moreButton->setAccessibilityLabel(host->moreLabel);
}

void KorvoPIPContentView::setHoverOverlayVisible(bool visible, bool animated) {
  const bool show = visible && !isHoverSuppressed();
  if (!hoverOverlayLayer) return;
  const auto host = pipHost.lock();
  const double now = host ? host->now() : 0;
  // The fade starts from the opacity currently on screen, so reversing mid-fade continues smoothly
  // instead of jumping.
  const double from = hoverOverlayLayer->presentationLayer(now).opacity;
  hoverOverlayLayer->removeAnimationForKey(kHoverOpacityAnimation);
  {
    platform::ScopedTransaction transaction;
    // The final value is set without implicit animation; any visible fade comes only from the
    // explicit animation added below.
    hoverOverlayLayer->setOpacity(show ? 1.0f : 0.0f);
    if (closeButton) closeButton->setHidden(!show);
    if (moreButton) moreButton->setHidden(!show);
  }
  // Without a host, or under reduced motion, the change is instant.
  if (animated && host && !host->usesReducedMotion()) {
    hoverOverlayLayer->addAnimation({"opacity", from, show ? 1.0 : 0.0, now, kHoverFadeDuration,
                                     platform::TimingFunction::easeInEaseOut()},
                                    kHoverOpacityAnimation);
  }
}

bool KorvoPIPContentView::isHoverSuppressed() const {
  if (dragging) return true;
  const auto host = pipHost.lock();
  // Hover also stays off while a snap is running or its timer is still pending.
  return host && (host->presentationSnapActive || host->snapAnimationTimer.has_value());
}

void KorvoPIPContentView::suspendHoverForMotion() {
  const auto host = pipHost.lock();
  // An open menu belongs to the hover that is being dropped, so the host is asked to dismiss it.
  if (menuOpen && host) host->emitHostAction(host->activeSessionID, "dismissMenu", "", "", 0, 0);
  resetHoverOverlay();
}

void KorvoPIPContentView::reconcileHoverAfterMotion() {
  const auto host = pipHost.lock();
  if (!host) return;
  // Posted, so that it runs after the current event and motion changes settle; every condition is
  // checked again when it runs.
  host->loop().post([weak = std::weak_ptr(std::static_pointer_cast<KorvoPIPContentView>(shared_from_this()))] {
    const auto view = weak.lock();
    if (!view || view->isHoverSuppressed() || view->menuOpen) return;
    const auto viewHost = view->pipHost.lock();
    const platform::Window* panel = view->window();
    std::string hovered;
    if (viewHost && panel != nullptr && panel->isVisible()) {
      const platform::Point p =
          panel->convertPointFromScreen(platform::WindowServer::shared().mouseLocation());
      // A pointer outside the view leaves hovered empty, which fades the chrome out.
      if (view->bounds().contains(view->convertPointFromWindow(p))) hovered = viewHost->presentationIDAtPoint(p);
    }
    // The pointer's card becomes the hovered one, so the overlay and buttons
    // show on it rather than where the last hover left them.
    view->hoveredPresentationID = hovered;
    view->refreshHoverOverlayFrame();
    view->setHoverOverlayVisible(!hovered.empty(), true);
  });
}

}  // namespace korvo::pipdeck
