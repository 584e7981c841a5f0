// The limits the image fuzzers decode within, and what they hold every answer to.
// Far below the defaults, so that a header asking for the most still decodes quickly;
// the caps work alike at any size. Used by the fuzz targets only.
#pragma once

#include <cstdlib>
#include <variant>

#include "platform/image/decode_result.h"

namespace korvo::platform::fuzz {

inline constexpr ImageLimits kLimits{.max_width = 512, .max_height = 512, .max_decoder_bytes = std::size_t{1} << 20};

// A picture is whole and within the limits.
inline void checkDecoded(const ImageResult& result) {
  const auto* image = std::get_if<RgbaImage>(&result);
  if (image != nullptr &&
      (!image->isWellFormed() || image->width > kLimits.max_width || image->height > kLimits.max_height)) {
    std::abort();
  }
}

}  // namespace korvo::platform::fuzz
