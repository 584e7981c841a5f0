// The pictures a bitmap card shows: PNG or JPEG bytes of at most 16 MiB,
// decoded to at most 7680 x 4320 pixels. Used by the bitmap pushes from
// script and by bitmap publishes of providers; pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/image.h"

namespace korvo::pipdeck {

inline constexpr std::size_t kMaxCardPictureBytes = std::size_t{16} << 20;
inline constexpr std::uint32_t kMaxCardPictureWidth = 7680;
inline constexpr std::uint32_t kMaxCardPictureHeight = 4320;

// At least 8 bytes, opening with the PNG or the JPEG signature.
bool hasCardPictureSignature(std::span<const std::uint8_t> bytes);

// The picture as a bitmap image, or null when the bytes are no PNG or JPEG,
// are damaged, or describe more than 7680 x 4320 pixels (refused from the
// header, before any pixel memory is taken).
std::shared_ptr<const platform::Image> decodeCardPicture(std::span<const std::uint8_t> bytes);

}  // namespace korvo::pipdeck
