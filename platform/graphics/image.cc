/*
 * Builds the two kinds of image through factories that answer null for unusable input, so an image
 * they make holds either a well-formed bitmap or non-empty bytes, never both.
 */
#include "platform/graphics/image.h"

namespace korvo::platform {

std::shared_ptr<const Image> Image::withBitmap(std::shared_ptr<const RgbaImage> bitmap) {
  if (!bitmap || !bitmap->isWellFormed()) return nullptr;
  return std::shared_ptr<const Image>(new Image(std::move(bitmap), {}));
}

std::shared_ptr<const Image> Image::withData(std::vector<std::uint8_t> data) {
  if (data.empty()) return nullptr;
  return std::shared_ptr<const Image>(new Image(nullptr, std::move(data)));
}

Size Image::size() const {
  // A vector document has no bitmap, so its size is zero.
  if (!bitmap_) return {};
  return {static_cast<double>(bitmap_->width), static_cast<double>(bitmap_->height)};
}

}  // namespace korvo::platform
