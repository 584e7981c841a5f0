// The image view a Dock tile plug-in puts in its tile: it tells its owner when the Dock's
// appearance around it changes, so the icon can follow light and dark. Main thread only.
#pragma once

#include <functional>

#include "platform/dock_tile/image_view.h"

namespace korvo::dock_tile {

class ApplicationIconImageView : public platform::ImageView {
 public:
  using platform::ImageView::ImageView;

  void viewDidChangeEffectiveAppearance() override {
    platform::ImageView::viewDidChangeEffectiveAppearance();
    if (appearanceDidChange) appearanceDidChange();
  }

  std::function<void()> appearanceDidChange;
};

}  // namespace korvo::dock_tile
