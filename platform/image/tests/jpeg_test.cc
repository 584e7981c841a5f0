// JPEG pictures are made here with libjpeg's encoder, so each test controls what it decodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image/image_decoder.h"
#include "platform/image/testing/test_pictures.h"

namespace korvo::platform {
namespace {

using testing::Bytes;
using testing::dcOnlyProgressiveJpeg;
using testing::encodeJpeg;
using testing::errorOf;
using testing::JpegSpec;

// A valid grey progressive script of 379 scans: the DC scan, then each AC coefficient on its
// own, sent at reduced precision and refined bit by bit.
std::vector<jpeg_scan_info> scanFlood() {
  std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
  for (int k = 1; k <= 63; ++k) {
    scans.push_back({1, {0}, k, k, 0, 5});
    for (int bit = 5; bit >= 1; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
  }
  return scans;
}

// Where the entropy-coded data of each scan starts (just after its SOS header) and ends (at
// the next marker), walking the segments from the start of the file.
std::vector<std::pair<std::size_t, std::size_t>> scanData(const Bytes& jpeg) {
  std::vector<std::pair<std::size_t, std::size_t>> scans;
  std::size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9) {
    const std::size_t end = at + 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    if (jpeg[at + 1] != 0xDA) {
      at = end;
      continue;
    }
    // In the data, FF is followed by 00 (a stuffed byte) or a restart marker D0..D7.
    std::size_t data = end;
    while (data + 1 < jpeg.size() &&
           !(jpeg[data] == 0xFF && jpeg[data + 1] != 0x00 && (jpeg[data + 1] & 0xF8) != 0xD0)) {
      ++data;
    }
    scans.emplace_back(end, data);
    at = data;
  }
  return scans;
}

// The first `length` bytes, then an end-of-image marker: a stream that ends cleanly where
// its data does not.
Bytes cutWithEndMarker(const Bytes& jpeg, std::size_t length) {
  Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length));
  cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

void expectPixelNear(const RgbaImage& image, std::uint32_t x, std::uint32_t y,
                     std::array<int, 4> rgba) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  for (std::size_t channel = 0; channel < 4; ++channel) {
    EXPECT_NEAR(image.pixels[at + channel], rgba[channel], 8) << x << "," << y << " ch " << channel;
  }
}

TEST(ImageJpegTest, DecodesColourGreyAndProgressivePicturesToOpaqueRgba) {
  struct Case {
    std::string name;
    JpegSpec spec;
    std::array<int, 4> left, right;
  };
  const Case cases[] = {
      {"baseline colour", {}, {230, 20, 10, 255}, {10, 20, 230, 255}},
      {"progressive colour", {.progressive = true}, {230, 20, 10, 255}, {10, 20, 230, 255}},
      {"grey", {.grayscale = true}, {40, 40, 40, 255}, {210, 210, 210, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageResult result = decodeImage(encodeJpeg(c.spec));
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(result));
    const RgbaImage& image = std::get<RgbaImage>(result);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    ASSERT_TRUE(image.isWellFormed());
    expectPixelNear(image, 3, 4, c.left);
    expectPixelNear(image, 12, 4, c.right);
  }
}

TEST(ImageJpegTest, DimensionsAreCheckedAgainstTheLimitsFromTheHeader) {
  const Bytes jpeg = encodeJpeg({.width = 24, .height = 16});
  EXPECT_EQ(errorOf(decodeImage(jpeg, {.max_width = 24, .max_height = 16})), std::nullopt);
  EXPECT_EQ(errorOf(decodeImage(jpeg, {.max_width = 23, .max_height = 16})), ImageError::kTooLarge);
  EXPECT_EQ(errorOf(decodeImage(jpeg, {.max_width = 24, .max_height = 15})), ImageError::kTooLarge);
}

// The frame header of a real picture rewritten to claim 60000 x 60000: refused from the header,
// before the 14 GB of pixels (and the decoder's own buffers) would be taken.
TEST(ImageJpegTest, OversizedHeaderIsRefusedBeforeAnyPixelIsAllocated) {
  Bytes jpeg = encodeJpeg({});
  std::size_t frame = 2;
  while (frame + 9 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
  ASSERT_LT(frame + 9, jpeg.size()) << "no baseline frame header";
  // Marker, length (2), precision (1), then height and width, big-endian.
  for (std::size_t at : {frame + 5, frame + 7}) {
    jpeg[at] = 60000 >> 8;
    jpeg[at + 1] = 60000 & 0xFF;
  }
  EXPECT_EQ(errorOf(decodeImage(jpeg)), ImageError::kTooLarge);
}

TEST(ImageJpegTest, TruncatedDamagedAndEndlessDataFailsAsAValue) {
  const Bytes jpeg = encodeJpeg({.width = 64, .height = 64});
  Bytes garbage = {0xFF, 0xD8, 0xFF};
  for (int i = 0; i < 500; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 7919 % 251));
  const std::pair<std::string, Bytes> cases[] = {
      {"signature and nothing else", {0xFF, 0xD8, 0xFF, 0xE0}},
      {"cut in the headers", Bytes(jpeg.begin(), jpeg.begin() + 100)},
      {"cut in the scan", Bytes(jpeg.begin(), jpeg.end() - 20)},
      {"no end marker", Bytes(jpeg.begin(), jpeg.end() - 2)},
      {"signature then noise", garbage},
      {"379 scans", encodeJpeg({.grayscale = true, .scans = scanFlood()})},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(errorOf(decodeImage(bytes)), ImageError::kUndecodable) << name;
  }
}

// Cut inside the scan data with the end marker put back, the lower part of the picture would
// come out grey: refused like a plain cut.
TEST(ImageJpegTest, ScanDataEndingBeforeTheEndMarkerIsRefused) {
  const Bytes baseline = encodeJpeg({.width = 64, .height = 64});
  const Bytes progressive = encodeJpeg({.width = 64, .height = 64, .progressive = true});
  const auto baselineScans = scanData(baseline);
  const auto progressiveScans = scanData(progressive);
  ASSERT_EQ(baselineScans.size(), 1u);
  ASSERT_GT(progressiveScans.size(), 2u);
  const auto within = [](std::pair<std::size_t, std::size_t> scan, double fraction) {
    return scan.first + static_cast<std::size_t>(static_cast<double>(scan.second - scan.first) * fraction);
  };
  const std::pair<std::string, Bytes> cases[] = {
      {"baseline, a quarter in", cutWithEndMarker(baseline, within(baselineScans[0], 0.25))},
      {"baseline, halfway", cutWithEndMarker(baseline, within(baselineScans[0], 0.5))},
      {"baseline, just before the end", cutWithEndMarker(baseline, baselineScans[0].second - 8)},
      {"progressive, halfway through the first scan",
       cutWithEndMarker(progressive, within(progressiveScans[0], 0.5))},
      {"progressive, halfway through the second scan",
       cutWithEndMarker(progressive, within(progressiveScans[1], 0.5))},
      {"progressive, halfway through the last scan",
       cutWithEndMarker(progressive, within(progressiveScans.back(), 0.5))},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(errorOf(decodeImage(bytes)), ImageError::kUndecodable) << name;
  }
  EXPECT_EQ(errorOf(decodeImage(cutWithEndMarker(baseline, baseline.size() - 2))), std::nullopt)
      << "the whole picture, its end marker put back";
}

// Baseline pictures stream through a few rows of buffers; progressive ones are capped by what
// their coefficients take, whatever the file's own size.
TEST(ImageJpegTest, DecoderMemoryIsCappedForPicturesThatBufferAllTheirCoefficients) {
  const JpegSpec small = {.width = 256, .height = 256, .grayscale = true};
  const Bytes small_baseline = encodeJpeg(small);
  JpegSpec progressive = small;
  progressive.progressive = true;
  const Bytes small_progressive = encodeJpeg(progressive);
  const Bytes huge_from_tiny_file = dcOnlyProgressiveJpeg(6000, 6000);  // 72 MB of coefficients
  ASSERT_LT(huge_from_tiny_file.size(), std::size_t{100} << 10);
  struct Case {
    const char* name;
    Bytes jpeg;
    std::size_t max_decoder_bytes;
    std::optional<ImageError> expected;
  };
  const std::size_t by_default = ImageLimits{}.max_decoder_bytes;
  const Case cases[] = {
      {"progressive, 128 KiB of coefficients, 1 MiB cap", small_progressive, 1 << 20, std::nullopt},
      {"progressive, 128 KiB of coefficients, 64 KiB cap", small_progressive, 64 << 10,
       ImageError::kUndecodable},
      {"baseline, same size, 64 KiB cap", small_baseline, 64 << 10, std::nullopt},
      {"tiny file, default cap", huge_from_tiny_file, by_default, ImageError::kUndecodable},
      {"the same kind of file, 64 x 64", dcOnlyProgressiveJpeg(64, 64), by_default, std::nullopt},
      {"the same in colour, 64 x 64", dcOnlyProgressiveJpeg(64, 64, 3), by_default, std::nullopt},
      {"colour, 3 x 24 MB of coefficients, default cap", dcOnlyProgressiveJpeg(4000, 3000, 3), by_default,
       ImageError::kUndecodable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(decodeImage(c.jpeg, {.max_decoder_bytes = c.max_decoder_bytes})), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace korvo::platform
