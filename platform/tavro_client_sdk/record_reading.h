// How the real-time SDK stand-in reads what a caller hands it: texts and bytes
// one byte at a time (so that the sanitizer stops a caller whose pointer or
// count overruns its memory), and the byte ranges of a frame. Any thread,
// during the call that received them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/tavro_client_sdk/recorded_call.h"
#include "platform/tavro_client_sdk/tavro_records.h"

namespace korvo::platform {

// The text up to its NUL, or NullPointer.
RecordedValue readText(const char* text);
// `size` bytes, or NullPointer when `data` is null.
RecordedValue readBytes(const std::uint8_t* data, std::uint64_t size);
RecordedValue pointerValue(const void* pointer);

// The bytes a frame describes, copied out: its three planes (format 1 with all
// three set: strideY rows of height, strideU and strideV rows of height / 2),
// else `dataSize` bytes of `data`. Nothing when the sizes are negative.
std::optional<Bytes> copyFrameBytes(const tavro::TavroVideoFrame& frame);
// `dataSize` bytes of `data`; nothing when `data` is null or the size negative.
std::optional<Bytes> copyAudioBytes(const tavro::TavroAudioFrameData& frame);

}  // namespace korvo::platform
