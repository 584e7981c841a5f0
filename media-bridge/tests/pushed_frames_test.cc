// The records of pushed frames and samples: in place in the Buffer, planes
// from width and height, and refusals of what a record cannot describe,
// decided before any pointer into the Buffer is formed.
#include "media-bridge/pushed_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "media-bridge/tests/parsed_json.h"

namespace tavro::electron {
namespace {

// A few real bytes; the sizes claimed beyond them are never read, as a
// refused push forms no pointer from them.
std::uint8_t bytes[64];

// Only the first 64 bytes exist; larger sizes are safe because a refused push forms no pointer.
// 2147483647 is the largest accepted size, and one byte more is refused by all four parsers.
TEST(PushedFrames, BuffersBeyondA32BitSignedCountAreRefusedByEveryPush) {
  // root describes a planar 1x1 frame. packed has no format, so the Buffer is taken as one block.
  const auto root = parsed(R"({"format":1,"width":1,"height":1})");
  const auto packed = parsed("{}");
  const struct {
    std::size_t size;
    const char* refusal;
  } cases[] = {
      {2147483647, nullptr},
      {2147483648, kBufferTooLarge},
      {std::size_t{1} << 32, kBufferTooLarge},
      {SIZE_MAX, kBufferTooLarge},
  };
  for (const auto& c : cases) {
    const BufferBytes buffer{bytes, c.size};
    const CapturedVideoPush planar = ParseCapturedVideoPush(root, buffer);
    const CapturedVideoPush block = ParseCapturedVideoPush(packed, buffer);
    const EncodedVideoPush encoded = ParseEncodedVideoPush(packed, buffer);
    const AudioSamplesPush samples = ParseAudioSamplesPush(packed, buffer);
    EXPECT_EQ(planar.refusal, c.refusal) << c.size;
    EXPECT_EQ(block.refusal, c.refusal) << c.size;
    EXPECT_EQ(encoded.refusal, c.refusal) << c.size;
    EXPECT_EQ(samples.refusal, c.refusal) << c.size;
    // A refusal must leave every data pointer null.
    if (c.refusal != nullptr) {
      EXPECT_EQ(planar.frame.dataY, nullptr);
      EXPECT_EQ(block.frame.data, nullptr);
      EXPECT_EQ(encoded.frame.data, nullptr);
      EXPECT_EQ(samples.frame.data, nullptr);
    } else {
      // An accepted block carries the whole Buffer size as its byte count.
      EXPECT_EQ(block.frame.dataSize, 2147483647);
      EXPECT_EQ(encoded.frame.size, 2147483647u);
      EXPECT_EQ(samples.frame.dataSize, 2147483647);
    }
  }
}

// In the accepted cases, Y holds width * height bytes at offset 0, the chroma strides are width /
// 2, and each chroma plane spans width * height / 4 bytes, rounded down. For width 5 and height 3
// this gives Y at 0, U at 15, V at 18, and 21 bytes in all, so 20 is refused. For 1x1 both chroma
// planes are empty and sit at offset 1. 46341 squared is 2,147,488,281, over the
// 2,147,483,647-byte Buffer. 65536 squared would wrap to 0 in 32 bits.
TEST(PushedFrames, ThreePlanesMustLieInsideTheBuffer) {
  const struct {
    const char* json;
    std::size_t size;
    const char* refusal;
    std::ptrdiff_t u = 0, v = 0;
    std::int32_t strideUV = 0;
  } cases[] = {
      {R"({"format":1,"width":4,"height":2})", 12, nullptr, 8, 10, 2},
      {R"({"format":1,"width":4,"height":2})", 11, kPlanesOutsideBuffer},
      {R"({"format":1,"width":5,"height":3})", 21, nullptr, 15, 18, 2},
      {R"({"format":1,"width":5,"height":3})", 20, kPlanesOutsideBuffer},
      {R"({"format":1,"width":1,"height":1})", 1, nullptr, 1, 1, 0},
      {R"({"format":1,"width":0,"height":4})", 64, kPlanarSizeNotPositive},
      {R"({"format":1,"width":4,"height":-1})", 64, kPlanarSizeNotPositive},
      {R"({"format":1,"width":-2147483648,"height":-2147483648})", 64, kPlanarSizeNotPositive},
      // Products far beyond 32 bits, and beyond the Buffer, do not wrap.
      {R"({"format":1,"width":2147483647,"height":2147483647})", 2147483647, kPlanesOutsideBuffer},
      {R"({"format":1,"width":65536,"height":65536})", 64, kPlanesOutsideBuffer},
      {R"({"format":1,"width":46341,"height":46341})", 2147483647, kPlanesOutsideBuffer},
  };
  for (const auto& c : cases) {
    // Offsets are checked only for accepted pushes; refused ones formed no planes.
    const CapturedVideoPush push = ParseCapturedVideoPush(parsed(c.json), {bytes, c.size});
    EXPECT_EQ(push.refusal, c.refusal) << c.json << " in " << c.size;
    if (c.refusal != nullptr) continue;
    const TavroVideoFrame& frame = push.frame;
    EXPECT_EQ(frame.dataY, bytes) << c.json;
    EXPECT_EQ(frame.dataU - bytes, c.u) << c.json;
    EXPECT_EQ(frame.dataV - bytes, c.v) << c.json;
    EXPECT_EQ(frame.strideY, frame.width) << c.json;
    EXPECT_EQ(frame.strideU, c.strideUV) << c.json;
    EXPECT_EQ(frame.strideV, c.strideUV) << c.json;
    // A planar push leaves the packed block empty.
    EXPECT_EQ(frame.data, nullptr) << c.json;
    EXPECT_EQ(frame.dataSize, 0) << c.json;
  }
}

// An empty Buffer is accepted as a block of no bytes. A planar 1x1 frame still needs one byte and
// is refused. Audio keeps numOfSamples even without data.
TEST(PushedFrames, AnEmptyBufferIsNoAddressAndNoBytes) {
  const BufferBytes empty{nullptr, 0};
  const CapturedVideoPush block = ParseCapturedVideoPush(parsed("{}"), empty);
  EXPECT_EQ(block.refusal, nullptr);
  EXPECT_EQ(block.frame.data, nullptr);
  EXPECT_EQ(block.frame.dataSize, 0);
  EXPECT_EQ(ParseCapturedVideoPush(parsed(R"({"format":1,"width":1,"height":1})"), empty).refusal,
            kPlanesOutsideBuffer);
  const AudioSamplesPush samples = ParseAudioSamplesPush(parsed(R"({"numOfSamples":480})"), empty);
  EXPECT_EQ(samples.refusal, nullptr);
  EXPECT_EQ(samples.frame.data, nullptr);
  EXPECT_EQ(samples.frame.dataSize, 0);
  EXPECT_EQ(samples.frame.numOfSamples, 480);
}

// A raw frame takes timeStampSec * 1000 in 64 bits (2147483647 gives 2147483647000). When seconds
// are 0, missing or not an integer, it takes timeStamp instead. An encoded frame takes only
// timeStamp. A value such as 1000.0 is not an integer, so both stay 0.
TEST(PushedFrames, TimeStampsOfRawAndEncodedFrames) {
  const struct {
    const char* json;
    std::int64_t raw, encoded;
  } cases[] = {
      {R"({"timeStampSec":2,"timeStamp":77})", 2000, 77},
      {R"({"timeStampSec":0,"timeStamp":1099511627776})", 1099511627776, 1099511627776},
      {R"({"timeStampSec":1.5,"timeStamp":9})", 9, 9},
      {R"({"timeStampSec":-3})", -3000, 0},
      {R"({"timeStampSec":2147483647})", 2147483647000, 0},
      {R"({"timeStampSec":-2147483648})", -2147483648000, 0},
      {R"({"timeStamp":-9223372036854775808})", INT64_MIN, INT64_MIN},
      {R"({"timeStamp":1000.0})", 0, 0},
      {"{}", 0, 0},
  };
  for (const auto& c : cases) {
    const auto root = parsed(c.json);
    // A one-byte Buffer keeps the raw and encoded pushes accepted, so the timestamps are read.
    EXPECT_EQ(ParseCapturedVideoPush(root, {bytes, 1}).frame.timeStamp, c.raw) << c.json;
    EXPECT_EQ(ParseEncodedVideoPush(root, {bytes, 1}).frame.timeStamp, c.encoded) << c.json;
  }
}

}  // namespace
}  // namespace tavro::electron
