#include "apps/desktop/native/pipdeck/card_picture.h"

#include <variant>

#include "platform/image/image_decoder.h"

namespace korvo::pipdeck {
namespace {

constexpr std::size_t kSignatureBytes = 8;

// A progressive or multi-scan JPEG holds every coefficient (2 bytes per pixel
// and component) until its last scan; three components of the largest
// picture must fit, with room for the decoder's smaller buffers.
constexpr std::size_t kMaxDecoderBytes =
    std::size_t{kMaxCardPictureWidth} * kMaxCardPictureHeight * 3 * 2 + (std::size_t{16} << 20);

}  // namespace

bool hasCardPictureSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignatureBytes && platform::imageFormatOf(bytes) != platform::ImageFormat::kUnknown;
}

std::shared_ptr<const platform::Image> decodeCardPicture(std::span<const std::uint8_t> bytes) {
  platform::ImageResult decoded = platform::decodeImage(
      bytes, {.max_width = kMaxCardPictureWidth,
              .max_height = kMaxCardPictureHeight,
              .max_decoder_bytes = kMaxDecoderBytes});
  auto* picture = std::get_if<platform::RgbaImage>(&decoded);
  if (picture == nullptr) return nullptr;
  return platform::Image::withBitmap(std::make_shared<const platform::RgbaImage>(std::move(*picture)));
}

}  // namespace korvo::pipdeck
