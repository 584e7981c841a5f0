#include "platform/dock_tile/image_view.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace korvo::platform {

namespace {

// The image's size once fitted into the frame, at least one pixel each way.
PixelRect fittedRect(const PixelRect& frame, const RgbaImage& image, ImageScaling scaling) {
  double scale = std::min(static_cast<double>(frame.width) / image.width,
                          static_cast<double>(frame.height) / image.height);
  if (scaling == ImageScaling::kProportionallyDown) scale = std::min(scale, 1.0);
  const auto width = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image.width * scale)));
  const auto height = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image.height * scale)));
  return {frame.x + (frame.width - width) / 2, frame.y + (frame.height - height) / 2, width, height};
}

std::size_t pixelOffset(const RgbaImage& image, std::int64_t x, std::int64_t y) {
  return (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
}

}  // namespace

void ImageView::draw(RgbaImage& canvas) const {
  if (!image_ || !image_->isWellFormed() || !canvas.isWellFormed() || frame_.width <= 0 ||
      frame_.height <= 0) {
    return;
  }
  const RgbaImage& source = *image_;
  const PixelRect target = fittedRect(frame_, source, scaling_);
  const std::int64_t left = std::max<std::int64_t>({target.x, frame_.x, 0});
  const std::int64_t top = std::max<std::int64_t>({target.y, frame_.y, 0});
  const std::int64_t right = std::min<std::int64_t>(
      {std::int64_t{target.x} + target.width, std::int64_t{frame_.x} + frame_.width, canvas.width});
  const std::int64_t bottom = std::min<std::int64_t>(
      {std::int64_t{target.y} + target.height, std::int64_t{frame_.y} + frame_.height, canvas.height});
  for (std::int64_t y = top; y < bottom; ++y) {
    // The source pixel under the centre of the target pixel.
    const auto sourceY = std::min<std::int64_t>(
        source.height - 1, (2 * (y - target.y) + 1) * source.height / (2 * std::int64_t{target.height}));
    for (std::int64_t x = left; x < right; ++x) {
      const auto sourceX = std::min<std::int64_t>(
          source.width - 1, (2 * (x - target.x) + 1) * source.width / (2 * std::int64_t{target.width}));
      std::copy_n(source.pixels.begin() + static_cast<std::ptrdiff_t>(pixelOffset(source, sourceX, sourceY)),
                  4, canvas.pixels.begin() + static_cast<std::ptrdiff_t>(pixelOffset(canvas, x, y)));
    }
  }
}

}  // namespace korvo::platform
