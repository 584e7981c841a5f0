// The panel's content view: its layer holds the cards, it lays the hover
// chrome (a soft gradient over the hovered card and its close and more
// buttons) over the card under the pointer, and it turns presses on the cards
// into clicks and drags of the stack. Made by the host's panel set-up; main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "apps/desktop/native/pipdeck/korvo_pip_chrome_button.h"
#include "platform/layer_tree/gradient_layer.h"
#include "platform/window_server/view.h"

namespace korvo::pipdeck {

class KorvoRemoteHostedPIPHost;

class KorvoPIPContentView final : public platform::View {
 public:
  static constexpr double kHoverFadeDuration = 0.14;
  static constexpr char kHoverOpacityAnimation[] = "pipHoverOpacity";

  using platform::View::View;

  bool acceptsFirstMouse(const platform::Event* event) const override;
  // The first time only: makes the hover overlay and the two chrome buttons.
  void viewDidMoveToWindow() override;
  void layout() override;
  // One tracking area over the visible part of the view.
  void updateTrackingAreas() override;
  // A pointing hand over every card.
  void resetCursorRects() override;

  // Hover follows the pointer over the cards.
  void mouseMoved(const platform::Event& event) override;
  void mouseEntered(const platform::Event& event) override;
  void mouseExited(const platform::Event& event) override;
  // A press on a card: follows the mouse until it goes up, as a click on the
  // card or a drag of the whole stack. A press beside every card is ignored.
  void mouseDown(const platform::Event& event) override;

  // A chrome button sending `action` to this view, hidden, in this view.
  std::shared_ptr<KorvoPIPChromeButton> makeChromeButton(bool close,
                                                         void (KorvoPIPContentView::*action)());
  void closePressed();
  void morePressed();

  void clearHoverOverlayAnimated(bool animated);
  void resetHoverOverlay();
  // Puts the overlay into the hovered card and the buttons at its top left.
  void refreshHoverOverlayFrame();
  void setHoverOverlayVisible(bool visible, bool animated);
  // While the stack is dragged, snaps or springs.
  bool isHoverSuppressed() const;
  void suspendHoverForMotion();
  // In a later turn of the loop: hover what the pointer is over now.
  void reconcileHoverAfterMotion();

  bool menuOpen = false;
  bool dragging = false;
  std::weak_ptr<KorvoRemoteHostedPIPHost> pipHost;
  std::shared_ptr<platform::GradientLayer> hoverOverlayLayer;
  std::shared_ptr<KorvoPIPChromeButton> closeButton;
  std::shared_ptr<KorvoPIPChromeButton> moreButton;
  std::shared_ptr<const platform::TrackingArea> pipTrackingArea;
  std::string hoveredPresentationID;  // empty: none

 private:
  bool movedToWindowBefore_ = false;
};

}  // namespace korvo::pipdeck
