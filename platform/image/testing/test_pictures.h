// Test-only: pictures made on the spot, so no fixture file is committed, and the error a
// decoder answered, for comparing in one expectation. Used by the image tests and by the
// tests, benchmarks and control addon of what shows pictures; any thread.
#pragma once

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdint>
#include <optional>
#include <vector>

#include <jpeglib.h>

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

using Bytes = std::vector<std::uint8_t>;

struct JpegSpec {
  std::uint32_t width = 16;
  std::uint32_t height = 8;
  bool grayscale = false;
  bool progressive = false;
  std::vector<jpeg_scan_info> scans = {};  // a scan script of the test's own, when not empty
};

// Left half red, right half blue (or dark and light grey), in whole 8-pixel blocks so that the
// colours survive compression nearly unchanged.
Bytes encodeJpeg(const JpegSpec& spec);

// A complete progressive picture of `components` (1: grey, 3: colour, each sampled at full
// size) whose only scan sends every DC coefficient as "no change" in one bit: about a bit per
// 8x8 block and component, so a file of tens of KB describes tens of millions of pixels that the
// decoder must buffer as coefficients before the first one comes out.
Bytes dcOnlyProgressiveJpeg(std::uint16_t width, std::uint16_t height, std::uint8_t components = 1);

// A well-formed signature and header claiming `width` x `height` RGBA, then only the start
// of a compressed stream where the pixels should be.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height);

}  // namespace korvo::platform::testing
