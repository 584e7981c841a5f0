// What a decoder may accept and what it answers: the picture, or why there is none.
// Plain data shared by the PNG and JPEG decoders and their callers; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "platform/image/rgba_image.h"

namespace korvo::platform {

struct ImageLimits {
  // Checked against the header, before any pixel memory is taken.
  std::uint32_t max_width = 8192;
  std::uint32_t max_height = 8192;
  // Files only: a longer file is refused unread.
  std::size_t max_file_bytes = std::size_t{32} << 20;
  // JPEG only: what the decoder may take besides the pixels it answers. A progressive or
  // multi-scan picture holds all its coefficients until the last scan, 2 bytes per pixel
  // and component, so a small file can ask for hundreds of MB; past this it is kUndecodable.
  std::size_t max_decoder_bytes = std::size_t{64} << 20;
};

enum class ImageError {
  kUnreadableFile,  // missing, not a regular file, or a failed read
  kFileTooLarge,
  kUnknownFormat,   // neither the PNG nor the JPEG signature
  kTooLarge,        // header dimensions above the limits
  kUndecodable,     // damaged, truncated, or a kind the decoder does not handle
};

const char* imageErrorText(ImageError error);

using ImageResult = std::variant<RgbaImage, ImageError>;

}  // namespace korvo::platform
