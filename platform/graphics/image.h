// An image as the desktop's image class holds it: a decoded bitmap, or the
// bytes of a vector document (SVG) that nothing here renders. Made by whoever
// has the picture, shown by layers and drawn by views; immutable, any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/image/rgba_image.h"

namespace korvo::platform {

class Image {
 public:
  // A bitmap image, one point per pixel; null when `bitmap` is null or not well formed.
  static std::shared_ptr<const Image> withBitmap(std::shared_ptr<const RgbaImage> bitmap);
  // A vector document kept as its bytes; null when `data` is empty.
  static std::shared_ptr<const Image> withData(std::vector<std::uint8_t> data);

  // The bitmap's size in points; zero for a vector document, which has no
  // intrinsic size here.
  Size size() const;
  // What a layer shows as its contents; null for a vector document.
  const std::shared_ptr<const RgbaImage>& bitmap() const { return bitmap_; }
  // The document's bytes; empty for a bitmap image.
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  Image(std::shared_ptr<const RgbaImage> bitmap, std::vector<std::uint8_t> data)
      : bitmap_(std::move(bitmap)), data_(std::move(data)) {}

  std::shared_ptr<const RgbaImage> bitmap_;
  std::vector<std::uint8_t> data_;
};

}  // namespace korvo::platform
