#include "platform/dock_tile/dock_tile.h"

#include <cstddef>

namespace korvo::platform {

void DockTile::setContentView(std::shared_ptr<ImageView> view) {
  if (view) view->appearance_ = appearance_;
  contentView_ = std::move(view);
}

void DockTile::display() const {
  if (onDisplay_) onDisplay_(*this);
}

void DockTile::setAppearance(Appearance appearance) {
  if (appearance == appearance_) return;
  appearance_ = std::move(appearance);
  // Held for the call: the view's subclass may replace the tile's content view.
  if (std::shared_ptr<ImageView> view = contentView_) {
    view->appearance_ = appearance_;
    view->viewDidChangeEffectiveAppearance();
  }
}

RgbaImage DockTile::render() const {
  RgbaImage canvas{kSize, kSize, std::vector<std::uint8_t>(std::size_t{kSize} * kSize * 4, 0)};
  if (contentView_) contentView_->draw(canvas);
  return canvas;
}

}  // namespace korvo::platform
