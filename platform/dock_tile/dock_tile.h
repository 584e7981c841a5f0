// A Dock tile: the 128-point square the Dock gives a plug-in, showing one content view in
// the Dock's current appearance. The Dock (a host program or a test) owns it, changes its
// appearance and receives each display request; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dock_tile/appearance.h"
#include "platform/dock_tile/image_view.h"
#include "platform/image/rgba_image.h"

namespace korvo::platform {

class DockTile {
 public:
  static constexpr std::int32_t kSize = 128;

  // `onDisplay` is how the Dock hears that the tile asks to be drawn again.
  using DisplayHandler = std::function<void(const DockTile&)>;

  DockTile(Appearance appearance, DisplayHandler onDisplay)
      : appearance_(std::move(appearance)), onDisplay_(std::move(onDisplay)) {}
  DockTile(const DockTile&) = delete;
  DockTile& operator=(const DockTile&) = delete;

  // The view takes the tile's appearance without being told of a change; nullptr removes
  // the current one.
  void setContentView(std::shared_ptr<ImageView> view);
  const std::shared_ptr<ImageView>& contentView() const { return contentView_; }

  // Asks the Dock to draw the tile now.
  void display() const;

  // The Dock's side. Only a real change reaches the content view.
  void setAppearance(Appearance appearance);
  const Appearance& appearance() const { return appearance_; }

  // What the tile shows: kSize square, transparent where the content view draws nothing.
  RgbaImage render() const;

 private:
  Appearance appearance_;
  DisplayHandler onDisplay_;
  std::shared_ptr<ImageView> contentView_;
};

}  // namespace korvo::platform
