// PNG in both directions: decoding untrusted bytes into RGBA within limits, and encoding
// RGBA (a test tool writes what a tile shows). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/image/decode_result.h"

namespace korvo::platform {

ImageResult decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});

// Nothing for an image that is not well formed.
std::optional<std::vector<std::uint8_t>> encodePng(const RgbaImage& image);

// Written beside `path` and renamed over it, so a reader sees the old file or the whole new one.
bool writePngFile(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace korvo::platform
