// A decoded picture: 8-bit red, green, blue and straight alpha per pixel, rows top to bottom
// with no padding. Plain data made by the decoders and read by anyone, on any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace korvo::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  // Non-empty, with exactly the bytes its size calls for.
  bool isWellFormed() const {
    return width > 0 && height > 0 &&
           pixels.size() == std::uint64_t{width} * std::uint64_t{height} * 4;
  }
};

}  // namespace korvo::platform
