/*
 * Builds the engine's push records for captured video, encoded video and audio samples. Numeric
 * fields are read from the JSON with defaults, then the Buffer is checked and the record's data
 * pointers are set into it. A failed check goes through Refused, which returns the record with its
 * refusal set and its data pointers still null from value-initialisation. Only captured I420 video
 * is split into three planes; every other push points at the whole Buffer.
 */
#include "media-bridge/pushed_frames.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {
namespace {

template <class Push>
Push Refused(Push push, const char* message) {
  // The push is taken by value, so the caller gets a copy with the message set.
  push.refusal = message;
  return push;
}

std::int64_t CapturedTimeStamp(const rapidjson::Value& root) {
  const std::int32_t seconds = JsonGetInt32(root, "timeStampSec", 0);
  // For example, timeStampSec 5 gives 5000. A timeStampSec of 0 falls back to "timeStamp", so an
  // explicit zero reads the same as an absent member.
  if (seconds != 0) return std::int64_t{seconds} * 1000;
  return JsonGetInt64(root, "timeStamp", 0);
}

}  // namespace

CapturedVideoPush ParseCapturedVideoPush(const rapidjson::Value& root, BufferBytes buffer) {
  CapturedVideoPush push{};
  push.trackType = JsonGetInt32(root, "trackType", 1);
  TavroVideoFrame& frame = push.frame;
  frame.format = JsonGetInt32(root, "format", 4);
  frame.width = JsonGetInt32(root, "width", 0);
  frame.height = JsonGetInt32(root, "height", 0);
  frame.timeStamp = CapturedTimeStamp(root);
  // This bound keeps the cast of the size to the record's 32-bit byte count, below, from dropping
  // bits.
  if (buffer.size > kLargestPushedBuffer) return Refused(push, kBufferTooLarge);
  if (frame.format != kTavroVideoFormatI420) {
    frame.data = buffer.data;
    frame.dataSize = static_cast<std::int32_t>(buffer.size);
    return push;
  }
  // Every plane must lie inside the Buffer before a pointer is formed.
  if (frame.width <= 0 || frame.height <= 0) return Refused(push, kPlanarSizeNotPositive);
  // The products are taken in 64 bits so that width times height cannot overflow. For example, 640
  // x 480 gives a Y plane of 307200 bytes and U and V planes of 76800 bytes each, so the Buffer
  // needs at least 460800 bytes.
  const std::uint64_t lumaSize = std::uint64_t(frame.width) * std::uint64_t(frame.height);
  const std::uint64_t chromaSize = lumaSize / 4;
  if (buffer.size < lumaSize + 2 * chromaSize) return Refused(push, kPlanesOutsideBuffer);
  frame.dataY = buffer.data;
  frame.dataU = frame.dataY + lumaSize;
  frame.dataV = frame.dataU + chromaSize;
  // The strides describe tightly packed rows; width / 2 rounds down for an odd width.
  frame.strideY = frame.width;
  frame.strideU = frame.width / 2;
  frame.strideV = frame.width / 2;
  return push;
}

EncodedVideoPush ParseEncodedVideoPush(const rapidjson::Value& root, BufferBytes buffer) {
  EncodedVideoPush push{};
  push.trackType = JsonGetInt32(root, "trackType", 1);
  TavroEncodedVideoFrame& frame = push.frame;
  frame.codec = JsonGetInt32(root, "codec", 0);
  frame.width = JsonGetInt32(root, "width", 0);
  frame.height = JsonGetInt32(root, "height", 0);
  frame.timeStamp = JsonGetInt64(root, "timeStamp", 0);
  if (buffer.size > kLargestPushedBuffer) return Refused(push, kBufferTooLarge);
  frame.data = buffer.data;
  // After the bound check, the unsigned 32-bit size holds the whole byte count.
  frame.size = static_cast<std::uint32_t>(buffer.size);
  return push;
}

AudioSamplesPush ParseAudioSamplesPush(const rapidjson::Value& root, BufferBytes buffer) {
  AudioSamplesPush push{};
  TavroAudioFrameData& frame = push.frame;
  frame.numOfSamples = JsonGetInt32(root, "numOfSamples", 0);
  frame.bytesPerSample = JsonGetInt32(root, "bytesPerSample", 2);
  frame.numOfChannels = JsonGetInt32(root, "numOfChannels", 1);
  frame.samplesPerSec = JsonGetInt32(root, "samplesPerSec", 48000);
  frame.pushSequence = JsonGetInt32(root, "pushSequence", 0);
  frame.timeStamp = JsonGetInt64(root, "timeStamp", 0);
  frame.autoGenMute = false;
  if (buffer.size > kLargestPushedBuffer) return Refused(push, kBufferTooLarge);
  frame.data = buffer.data;
  frame.dataSize = static_cast<std::int32_t>(buffer.size);
  return push;
}

}  // namespace tavro::electron
