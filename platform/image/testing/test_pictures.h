// Test-only: pictures made on the spot, so no fixture file is committed, and the error a
// decoder answered, for comparing in one expectation.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/image/decode_result.h"

namespace korvo::platform::testing {

// Every pixel different from its neighbours in each channel, alpha included.
inline RgbaImage patternImage(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  image.pixels.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t channel = 0; channel < 4; ++channel) {
        image.pixels.push_back(static_cast<std::uint8_t>(x * 37 + y * 91 + channel * 53));
      }
    }
  }
  return image;
}

inline std::optional<ImageError> errorOf(const ImageResult& result) {
  if (const auto* error = std::get_if<ImageError>(&result)) return *error;
  return std::nullopt;
}

}  // namespace korvo::platform::testing
