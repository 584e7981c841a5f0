// Card pictures: every PNG or JPEG within 7680 x 4320 decodes, progressive
// JPEGs at the limit included; anything larger is refused from its header.
#include <gtest/gtest.h>

#include "apps/desktop/native/pipdeck/card_picture.h"
#include "platform/image/image_decoder.h"
#include "platform/image/png_codec.h"
#include "platform/image/testing/test_pictures.h"

namespace korvo::pipdeck {
namespace {

using platform::testing::dcOnlyProgressiveJpeg;
using platform::testing::pngHeaderOnly;

// Each case goes through decodeCardPicture, and the size of what comes back is compared. A refusal
// compares as a default Size, so refused cases list {} as their decoded size.
TEST(CardPicture, PicturesUpToTheLimitDecodeAndLargerOnesDoNot) {
  // Builds an all-zero RGBA buffer of width * height * 4 bytes and encodes it as PNG. Width is
  // widened to size_t before the multiply. The dereference takes for granted that encoding
  // succeeds for every size used here.
  const auto blank = [](std::uint32_t width, std::uint32_t height) {
    return *platform::encodePng({width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)});
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    platform::Size decoded;  // zero: refused
  } cases[] = {
      {"PNG at the limit", blank(7680, 4320), {7680, 4320}},
      {"PNG one pixel wider", blank(7681, 1), {}},
      {"PNG one pixel higher", blank(1, 4321), {}},
      // Colour, sampled at full size: every coefficient of three components
      // held until the last scan.
      {"progressive colour JPEG at the limit", dcOnlyProgressiveJpeg(7680, 4320, 3), {7680, 4320}},
      {"progressive grey JPEG at the limit", dcOnlyProgressiveJpeg(7680, 4320), {7680, 4320}},
      {"progressive JPEG one pixel wider", dcOnlyProgressiveJpeg(7681, 4320, 3), {}},
      {"progressive JPEG one pixel higher", dcOnlyProgressiveJpeg(7680, 4321, 3), {}},
      {"a bomb's header", pngHeaderOnly(100000, 100000), {}},
      {"a header at the limit without pixels", pngHeaderOnly(7680, 4320), {}},
  };
  for (const auto& c : cases) {
    const auto picture = decodeCardPicture(c.bytes);
    // A null picture maps to Size{}, so refusals and successes are checked by the same
    // expectation.
    EXPECT_EQ(picture ? picture->size() : platform::Size{}, c.decoded) << c.name;
  }
}

TEST(CardPicture, TheDecodersDefaultCapWouldRefuseAProgressivePictureAtTheLimit) {
  const auto jpeg = dcOnlyProgressiveJpeg(7680, 4320, 3);
  // Here the platform decoder gets the same picture with width and height caps set exactly at the
  // limit. It does not produce an RgbaImage, yet decodeCardPicture below returns a picture. So
  // card decoding does more than call decodeImage with these caps.
  const auto withDefaultCap = platform::decodeImage(jpeg, {.max_width = 7680, .max_height = 4320});
  EXPECT_FALSE(std::holds_alternative<platform::RgbaImage>(withDefaultCap));
  EXPECT_NE(decodeCardPicture(jpeg), nullptr);
}

TEST(CardPicture, SignaturesNeedEightBytes) {
  const struct {
    std::vector<std::uint8_t> bytes;
    bool signed_;
  } cases[] = {
      {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, true},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, true},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J'}, false},
      {{0xFF, 0xD8, 0xFE, 0xE0, 0, 0x10, 'J', 'F'}, false},
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0}, false},
      {{}, false},
  };
  // The byte count is streamed on failure to tell the cases apart, since they have no names.
  for (const auto& c : cases) EXPECT_EQ(hasCardPictureSignature(c.bytes), c.signed_) << c.bytes.size();
}

}  // namespace
}  // namespace korvo::pipdeck
