/*
 * Copies what callers pass into recorded values: null pointers become NullPointer, texts are taken
 * up to their NUL, byte ranges and frame planes are copied into one Bytes vector, and pointers are
 * kept as Address numbers.
 */
#include "platform/tavro_client_sdk/record_reading.h"

namespace korvo::platform {
namespace {

Bytes copyByteByByte(const std::uint8_t* data, std::uint64_t size) {
  Bytes bytes;
  // Reserving first means push_back never reallocates in the loop; a size too large for memory
  // fails here, before any byte is read.
  bytes.reserve(size);
  for (std::uint64_t i = 0; i < size; ++i) bytes.push_back(data[i]);
  return bytes;
}

}  // namespace

RecordedValue readText(const char* text) {
  if (text == nullptr) return NullPointer{};
  std::string copy;
  for (const char* c = text; *c != '\0'; ++c) copy.push_back(*c);
  return copy;
}

RecordedValue readBytes(const std::uint8_t* data, std::uint64_t size) {
  if (data == nullptr) return NullPointer{};
  return copyByteByByte(data, size);
}

RecordedValue pointerValue(const void* pointer) {
  if (pointer == nullptr) return NullPointer{};
  return Address{reinterpret_cast<std::uintptr_t>(pointer)};
}

std::optional<Bytes> copyFrameBytes(const tavro::TavroVideoFrame& frame) {
  if (frame.format == tavro::kTavroVideoFormatI420 && frame.dataY != nullptr &&
      frame.dataU != nullptr && frame.dataV != nullptr) {
    // Sizes are taken in 64 bits so that stride times height cannot overflow: height 5 with
    // strides 8, 4 and 4 gives 40, 8 and 8 bytes, the chroma planes using 5 / 2 = 2 rows.
    const std::int64_t rows = frame.height;
    const std::int64_t sizes[3] = {std::int64_t{frame.strideY} * rows,
                                   std::int64_t{frame.strideU} * (rows / 2),
                                   std::int64_t{frame.strideV} * (rows / 2)};
    const std::uint8_t* planes[3] = {frame.dataY, frame.dataU, frame.dataV};
    for (const std::int64_t size : sizes) {
      // A negative stride or height refuses the frame before any plane is read.
      if (size < 0) return std::nullopt;
    }
    Bytes bytes;
    for (int plane = 0; plane < 3; ++plane) {
      const Bytes part = copyByteByByte(planes[plane], static_cast<std::uint64_t>(sizes[plane]));
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  }
  if (frame.data == nullptr || frame.dataSize < 0) return std::nullopt;
  return copyByteByByte(frame.data, static_cast<std::uint64_t>(frame.dataSize));
}

std::optional<Bytes> copyAudioBytes(const tavro::TavroAudioFrameData& frame) {
  if (frame.data == nullptr || frame.dataSize < 0) return std::nullopt;
  return copyByteByByte(frame.data, static_cast<std::uint64_t>(frame.dataSize));
}

}  // namespace korvo::platform
