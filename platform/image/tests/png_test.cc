/*
 * Checks PNG through decodeImage and encodePng: exact round trips, the encoder's refusal of
 * malformed images, limit checks taken from the header, damaged streams, and signature detection.
 * Pictures come from patternImage through the encoded helper, or from pngHeaderOnly when only a
 * header is wanted. errorOf turns each result into an optional error, so one comparison covers
 * both success and failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image_decoder.h"
#include "platform/image/png_codec.h"
#include "platform/image/testing/test_pictures.h"

namespace korvo::platform {
namespace {

using testing::Bytes;
using testing::errorOf;
using testing::patternImage;
using testing::pngHeaderOnly;

// An empty vector stands for a failed encode, so callers assert it is non-empty before decoding.
Bytes encoded(const RgbaImage& image) {
  auto png = encodePng(image);
  return png ? *png : Bytes{};
}

TEST(ImagePngTest, RoundTripKeepsEveryByte) {
  // A single pixel, odd widths and a one-column picture make any mismatch in row layout change the
  // bytes.
  for (auto [width, height] : {std::pair{1u, 1u}, {3u, 2u}, {17u, 5u}, {1u, 64u}}) {
    const RgbaImage original = patternImage(width, height);
    const Bytes png = encoded(original);
    ASSERT_FALSE(png.empty());
    ImageResult result = decodeImage(png);
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(result)) << width << "x" << height;
    const RgbaImage& decoded = std::get<RgbaImage>(result);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.pixels, original.pixels) << width << "x" << height;
  }
}

TEST(ImagePngTest, EncoderRefusesMalformedImages) {
  RgbaImage short_pixels = patternImage(4, 4);
  short_pixels.pixels.pop_back();
  // Zero width and height, zero width alone, and one byte short of 4 * 4 * 4 = 64 each fail
  // isWellFormed.
  const RgbaImage cases[] = {RgbaImage{}, RgbaImage{0, 4, {}}, short_pixels};
  for (const RgbaImage& image : cases) EXPECT_FALSE(encodePng(image)) << image.width;
}

TEST(ImagePngTest, DimensionsAreCheckedAgainstTheLimitsFromTheHeader) {
  const Bytes png = encoded(patternImage(5, 4));
  struct Case {
    ImageLimits limits;
    bool accepted;
  };
  // Limits are inclusive: width 5 passes at max_width 5 and is refused at 4, and likewise height 4
  // at 4 and 3.
  const Case cases[] = {
      {{.max_width = 5, .max_height = 4}, true},
      {{.max_width = 4, .max_height = 4}, false},
      {{.max_width = 5, .max_height = 3}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(decodeImage(png, c.limits)),
              c.accepted ? std::nullopt : std::optional(ImageError::kTooLarge));
  }
}

// The header claims 100000 x 100000 (40 GB of pixels) and almost no data follows: only a
// check made before allocating answers kTooLarge; allocating first would abort or report damage.
TEST(ImagePngTest, OversizedHeaderIsRefusedBeforeAnyPixelIsAllocated) {
  EXPECT_EQ(errorOf(decodeImage(pngHeaderOnly(100000, 100000))), ImageError::kTooLarge);
  EXPECT_EQ(errorOf(decodeImage(pngHeaderOnly(2, 2))), ImageError::kUndecodable)
      << "the same file with a small header fails only for its missing data";
}

TEST(ImagePngTest, TruncatedAndDamagedDataFailsAsAValue) {
  const Bytes png = encoded(patternImage(40, 30));
  Bytes flipped = png;
  flipped[flipped.size() / 2] ^= 0xFF;  // inside the pixel data: its checksum no longer matches
  // The IHDR chunk is 4 + 4 + 13 + 4 = 25 bytes, so 33 bytes hold the signature and a whole header
  // but no data; at 20 bytes, headerChunksFit finds a 13-byte chunk in 12 remaining bytes and
  // refuses it before libpng runs.
  const std::pair<std::string, Bytes> cases[] = {
      {"signature only", Bytes(png.begin(), png.begin() + 8)},
      {"cut inside the header", Bytes(png.begin(), png.begin() + 20)},
      {"cut after the header", Bytes(png.begin(), png.begin() + 33)},
      {"cut inside the data", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"data byte flipped", flipped},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(errorOf(decodeImage(bytes)), ImageError::kUndecodable) << name;
  }
}

TEST(ImagePngTest, BytesOfNoKnownFormatAreRefused) {
  std::string text = "GIF89a, or anything else that is neither PNG nor JPEG";
  // Seven of the eight PNG bytes and two of the three JPEG bytes fall short, because startsWith
  // needs the whole prefix.
  const std::pair<std::string, Bytes> cases[] = {
      {"empty", {}},
      {"seven bytes of PNG signature", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}},
      {"two bytes of JPEG signature", {0xFF, 0xD8}},
      {"text", Bytes(text.begin(), text.end())},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(imageFormatOf(bytes), ImageFormat::kUnknown) << name;
    EXPECT_EQ(errorOf(decodeImage(bytes)), ImageError::kUnknownFormat) << name;
  }
  // A signature names its format whatever follows it, however little.
  EXPECT_EQ(imageFormatOf(pngHeaderOnly(1, 1)), ImageFormat::kPng);
  EXPECT_EQ(imageFormatOf(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), ImageFormat::kPng);
  EXPECT_EQ(imageFormatOf(Bytes{0xFF, 0xD8, 0xFF}), ImageFormat::kJpeg);
}

}  // namespace
}  // namespace korvo::platform
