/*
 * Builds the chrome button's look: the button's own layer and a sublayer behind it each cast a
 * faint shadow, both shaped by the same rounded outline. drawRect then paints the white body, the
 * icon and, when focused, a ring.
 */
#include "apps/desktop/native/pipdeck/korvo_pip_chrome_button.h"

#include "platform/window_server/window.h"

namespace korvo::pipdeck {

using platform::Color;
using platform::Path;

KorvoPIPChromeButton::KorvoPIPChromeButton(const platform::Rect& frame)
    : platform::Button(frame), nearShadow(std::make_shared<platform::Layer>()) {
  setWantsLayer(true);
  const auto& own = layer();
  // Bounds are not masked, since a masked layer would clip away its own shadow.
  own->setMasksToBounds(false);
  own->setShadowColor(Color::black());
  own->setShadowOpacity(0.04f);
  own->setShadowOffset({0, 1});
  own->setShadowRadius(1.5);
  // A negative z puts this shadow below the button's own drawing.
  nearShadow->setZPosition(-1);
  nearShadow->setShadowColor(Color::black());
  nearShadow->setShadowOpacity(0.02f);
  nearShadow->setShadowOffset({0, 1});
  nearShadow->setShadowRadius(1);
  own->addSublayer(nearShadow);
}

void KorvoPIPChromeButton::layout() {
  platform::Button::layout();
  // Both shadows follow the rounded corners rather than the square bounds; the sublayer's frame
  // matches the bounds so the same path lines up in its coordinates.
  const Path outline = Path::roundedRect(bounds(), kCornerRadius, kCornerRadius);
  layer()->setShadowPath(outline);
  nearShadow->setShadowPath(outline);
  nearShadow->setFrame(bounds());
}

// The first click on an inactive panel presses the button instead of only activating the window.
bool KorvoPIPChromeButton::acceptsFirstMouse(const platform::Event*) const { return true; }

void KorvoPIPChromeButton::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  context.fillPath(Path::roundedRect(bounds(), kCornerRadius, kCornerRadius),
                   isHighlighted() ? Color::white(0.94) : Color::white(1));
  if (image()) {
    // The 6 pt inset on a 28 pt button leaves a 16 × 16 pt area for the icon.
    context.drawImage(*image(), bounds().insetBy(kIconInset, kIconInset), {},
                      platform::CompositingOperation::kSourceOver, 1);
  }
  // The inner ring uses a radius 1 pt smaller so it stays parallel to the outer edge.
  if (window() != nullptr && window()->firstResponder() == this) {
    context.strokePath(Path::roundedRect(bounds().insetBy(1, 1), kCornerRadius - 1, kCornerRadius - 1),
                       Color::white(0.6), 1);
  }
}

}  // namespace korvo::pipdeck
