// Decodes a PNG or JPEG picture, told apart by its signature, from bytes or from a file read
// in one bounded pass (never cached). Used by the Dock tile plug-in and the bitmap cards;
// pure functions, any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/image/decode_result.h"

namespace korvo::platform {

enum class ImageFormat { kUnknown, kPng, kJpeg };

// What the signature at the start of `bytes` names.
ImageFormat imageFormatOf(std::span<const std::uint8_t> bytes);

ImageResult decodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits = {});
ImageResult decodeImageFile(const std::filesystem::path& path, const ImageLimits& limits = {});

}  // namespace korvo::platform
