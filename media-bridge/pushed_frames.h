// The records of the three push methods, built from their JSON object and the
// script's Buffer: they point into the Buffer (no copy), or the push is
// refused when its Buffer cannot be described by the record. Script thread,
// for the one engine call.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

// A Buffer's bytes as the engine gets them; an empty Buffer has null data.
struct BufferBytes {
  const std::uint8_t* data;
  std::size_t size;
};

// The records count bytes in 32 signed bits.
inline constexpr std::size_t kLargestPushedBuffer = 2147483647;

// The fixed messages of a refused push.
inline constexpr char kBufferTooLarge[] = "expect a Buffer of at most 2147483647 bytes";
inline constexpr char kPlanarSizeNotPositive[] = "expect a positive width and height for format 1";
inline constexpr char kPlanesOutsideBuffer[] = "expect a Buffer holding the three planes of the frame";

// In each push, `refusal` is null when the record may go to the engine, else
// the fixed message of why not; a refused record points nowhere.
struct CapturedVideoPush {
  std::int32_t trackType;
  TavroVideoFrame frame;
  const char* refusal;
};
struct EncodedVideoPush {
  std::int32_t trackType;
  TavroEncodedVideoFrame frame;
  const char* refusal;
};
struct AudioSamplesPush {
  TavroAudioFrameData frame;
  const char* refusal;
};

// Format 1 takes three planes one after another (Y of width x height bytes,
// then U and V of a quarter of that each); any other format is one packed
// block. A non-zero "timeStampSec" gives the time stamp in milliseconds, else
// "timeStamp".
CapturedVideoPush ParseCapturedVideoPush(const rapidjson::Value& root, BufferBytes buffer);
EncodedVideoPush ParseEncodedVideoPush(const rapidjson::Value& root, BufferBytes buffer);
// The samples' description comes from the JSON; the byte count from the Buffer.
AudioSamplesPush ParseAudioSamplesPush(const rapidjson::Value& root, BufferBytes buffer);

}  // namespace tavro::electron
