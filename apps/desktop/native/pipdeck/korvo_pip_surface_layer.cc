/*
 * Builds the card surface from three layers: the layer itself carries the white fill and the
 * wider, softer shadow; a child layer below it (z -1) carries a tighter, fainter shadow; and a
 * stroke-only shape layer above everything (z 900) draws the border. Each layout pass refits both
 * shadow paths and the border path to the current bounds.
 */
#include "apps/desktop/native/pipdeck/korvo_pip_surface_layer.h"

namespace korvo::pipdeck {

using platform::Color;
using platform::Path;

KorvoPIPSurfaceLayer::KorvoPIPSurfaceLayer()
    : nearShadow(std::make_shared<platform::Layer>()),
      border(std::make_shared<platform::ShapeLayer>()) {
  nearShadow->setZPosition(-1);
  nearShadow->setShadowColor(Color::black());
  nearShadow->setShadowOpacity(0.04f);
  nearShadow->setShadowOffset({0, -4});
  nearShadow->setShadowRadius(3);

  border->setZPosition(900);
  border->setFillColor(std::nullopt);
  border->setStrokeColor(Color::white(230.0 / 255.0, 1));
  border->setLineWidth(1);

  setCornerRadius(kCornerRadius);
  setBackgroundColor(Color::white(1));
  setShadowColor(Color::black());
  setShadowOpacity(0.05f);
  setShadowOffset({0, -10});
  setShadowRadius(7.5);
  addSublayer(nearShadow);
  addSublayer(border);
}

void KorvoPIPSurfaceLayer::layoutSublayers() {
  platform::Layer::layoutSublayers();
  // Both shadows share this one rounded outline, so they follow the card's corners.
  const Path outline = Path::roundedRect(bounds(), kCornerRadius, kCornerRadius);
  setShadowPath(outline);
  nearShadow->setShadowPath(outline);
  nearShadow->setFrame(bounds());
  border->setFrame(bounds());
  // Insetting by half the 1 pt line width, and shrinking the radius by the same half, keeps the
  // whole stroke inside the bounds and concentric with the outer corner: at radius 20 the stroke's
  // centre runs on a 19.5 pt radius.
  border->setPath(Path::roundedRect(bounds().insetBy(0.5, 0.5), kCornerRadius - 0.5, kCornerRadius - 0.5));
}

}  // namespace korvo::pipdeck
