/*
 * Turns an engine's audio or video frame into what the script callback receives: JSON text of its
 * fields, written in order through JsonBuilder, and a copy of the bytes it describes. Byte counts
 * are formed in 64 bits and checked before anything is copied, and the copy lands in memory taken
 * from the shared FrameMemory, so the vector of a delivered frame can hold a later one.
 */
#include "media-bridge/frame_events.h"

#include <limits>

#include "media-bridge/frame_memory.h"
#include "media-bridge/json_builder.h"

namespace tavro::electron {
namespace {

// Counts above this are refused even though the 64-bit product holds them exactly.
constexpr std::int64_t kLargestCount = std::numeric_limits<std::int32_t>::max();

bool describable(std::int64_t count) { return count >= 0 && count <= kLargestCount; }

void append(std::vector<std::uint8_t>& bytes, const std::uint8_t* data, std::int64_t count) {
  bytes.insert(bytes.end(), data, data + count);
}

// Room for `count` bytes, in memory an earlier frame left when there is some.
std::vector<std::uint8_t> room(std::int64_t count) {
  // Take hands back an empty vector whose capacity is at least `count`, so the append that follows
  // fills it without growing.
  return FrameMemory::Shared().Take(static_cast<std::size_t>(count));
}

std::vector<std::uint8_t> copyOf(const std::uint8_t* data, std::int64_t count) {
  std::vector<std::uint8_t> bytes = room(count);
  append(bytes, data, count);
  return bytes;
}

}  // namespace

std::string AudioFrameJson(std::int32_t trackType, const TavroAudioFrameData& frame) {
  return JsonBuilder()
      .Int("trackType", trackType)
      .Int("numOfSamples", frame.numOfSamples)
      .Int("bytesPerSample", frame.bytesPerSample)
      .Int("numOfChannels", frame.numOfChannels)
      .Int("samplesPerSec", frame.samplesPerSec)
      .Int64("timeStamp", frame.timeStamp)
      .Bool("autoGenMute", frame.autoGenMute)
      .Build();
}

std::vector<std::uint8_t> AudioFrameBytes(const TavroAudioFrameData& frame) {
  // E.g. dataSize 0 with 480 samples, 2 bytes each and 2 channels gives 1920 bytes; the product is
  // formed in 64 bits, so large fields do not wrap.
  const std::int64_t count =
      frame.dataSize >= 1 ? std::int64_t{frame.dataSize}
                          : std::int64_t{frame.numOfSamples} * frame.bytesPerSample * frame.numOfChannels;
  if (frame.data == nullptr || count < 1 || !describable(count)) return {};
  return copyOf(frame.data, count);
}

std::string VideoFrameJson(std::int32_t trackType, const TavroVideoFrame& frame) {
  return JsonBuilder()
      .Int("trackType", trackType)
      .Int("format", frame.format)
      .Int("width", frame.width)
      .Int("height", frame.height)
      .Int("strideY", frame.strideY)
      .Int("strideU", frame.strideU)
      .Int("strideV", frame.strideV)
      .Int64("timeStamp", frame.timeStamp)
      .Build();
}

std::vector<std::uint8_t> VideoFrameBytes(const TavroVideoFrame& frame) {
  if (frame.format == kTavroVideoFormatI420 && frame.dataY != nullptr && frame.dataU != nullptr &&
      frame.dataV != nullptr) {
    const std::int64_t rows = frame.height;
    const std::int64_t y = std::int64_t{frame.strideY} * rows;
    // For 1080 rows at strides 1920, 960 and 960: Y is 2,073,600 bytes, U and V 518,400 each,
    // 3,110,400 in all; an odd height such as 1081 still gives 540 chroma rows.
    const std::int64_t u = std::int64_t{frame.strideU} * (rows / 2);
    const std::int64_t v = std::int64_t{frame.strideV} * (rows / 2);
    if (y < 0 || u < 0 || v < 0 || !describable(y + u + v)) return {};
    std::vector<std::uint8_t> bytes = room(y + u + v);
    append(bytes, frame.dataY, y);
    append(bytes, frame.dataU, u);
    append(bytes, frame.dataV, v);
    return bytes;
  }
  // Any other format, or I420 lacking a plane, is copied as the single block `data` of dataSize
  // bytes.
  if (frame.data == nullptr || frame.dataSize < 1) return {};
  return copyOf(frame.data, frame.dataSize);
}

}  // namespace tavro::electron
