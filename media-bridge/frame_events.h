// What an observed frame becomes for the script callback: its JSON text and
// a copy of the bytes it describes, in memory an earlier frame left when
// there is some (FrameMemory). Byte counts are formed in 64 bits; a count
// that is negative or beyond what a frame's 32-bit sizes can describe gives
// no bytes. Called on the engine's media threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

std::string AudioFrameJson(std::int32_t trackType, const TavroAudioFrameData& frame);
// `dataSize` bytes when it is 1 or more, else samples x bytes per sample x
// channels; nothing when `data` is null.
std::vector<std::uint8_t> AudioFrameBytes(const TavroAudioFrameData& frame);

std::string VideoFrameJson(std::int32_t trackType, const TavroVideoFrame& frame);
// Format 1 with its three planes: strideY x height bytes of Y, then strideU
// and strideV x (height / 2) of U and V. Otherwise `dataSize` bytes of `data`.
std::vector<std::uint8_t> VideoFrameBytes(const TavroVideoFrame& frame);

}  // namespace tavro::electron
