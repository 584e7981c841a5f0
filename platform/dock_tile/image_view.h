// A view that shows one image inside its frame, centred and scaled to fit, and tells
// subclasses when the appearance around it changes. Made by a Dock tile plug-in and shown
// by the tile it is given; main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dock_tile/appearance.h"
#include "platform/image/rgba_image.h"

namespace korvo::platform {

// In points from the top-left of whatever shows the view; one point is one pixel here.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

enum class ImageScaling {
  kProportionallyDown,      // shrinks a larger image to fit, never enlarges a smaller one
  kProportionallyUpOrDown,  // fits the image to the frame either way
};

class ImageView {
 public:
  explicit ImageView(PixelRect frame) : frame_(frame) {}
  virtual ~ImageView() = default;
  ImageView(const ImageView&) = delete;
  ImageView& operator=(const ImageView&) = delete;

  const PixelRect& frame() const { return frame_; }

  void setImage(std::shared_ptr<const RgbaImage> image) { image_ = std::move(image); }
  const std::shared_ptr<const RgbaImage>& image() const { return image_; }

  void setImageScaling(ImageScaling scaling) { scaling_ = scaling; }
  ImageScaling imageScaling() const { return scaling_; }

  // The appearance of the tile showing the view; aqua until a tile shows it.
  const Appearance& effectiveAppearance() const { return appearance_; }

  // Called after effectiveAppearance changed while a tile showed the view.
  virtual void viewDidChangeEffectiveAppearance() {}

  // Draws the image over `canvas` within the frame (clipped to the canvas): centred,
  // scaled as imageScaling says, sampled at the nearest pixel, straight alpha copied.
  void draw(RgbaImage& canvas) const;

 private:
  friend class DockTile;

  PixelRect frame_;
  std::shared_ptr<const RgbaImage> image_;
  ImageScaling scaling_ = ImageScaling::kProportionallyDown;
  Appearance appearance_ = Appearance::aqua();
};

}  // namespace korvo::platform
