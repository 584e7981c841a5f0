// Bitmap bytes as script pushes them and providers publish them: any bytes,
// through the signature test and the decode within the card limits (with the
// decoder memory a progressive picture at the largest size needs). Checks
// what a card relies on: a picture is at most 7680 x 4320, holds exactly its
// pixels, and only signed bytes of 8 or more decode.
#include <cstddef>
#include <cstdint>
#include <span>

#include "apps/desktop/native/pipdeck/card_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const bool signed_ = korvo::pipdeck::hasCardPictureSignature(bytes);
  const auto picture = korvo::pipdeck::decodeCardPicture(bytes);
  if (!picture) return 0;
  const auto& bitmap = picture->bitmap();
  if (!signed_ || !bitmap || !bitmap->isWellFormed() || bitmap->width > korvo::pipdeck::kMaxCardPictureWidth ||
      bitmap->height > korvo::pipdeck::kMaxCardPictureHeight) {
    __builtin_trap();
  }
  return 0;
}
