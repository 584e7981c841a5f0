// JPEG decoding of untrusted bytes into RGBA within limits; a truncated stream is refused
// rather than shown half grey. Pure function; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/image/decode_result.h"

namespace korvo::platform {

ImageResult decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});

}  // namespace korvo::platform
