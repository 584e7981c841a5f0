// The JSON-text arguments script hands the bridge: any bytes, parsed as one
// strict object, then read by every member rule, as every method's record,
// and, with the same bytes as their Buffer, as the three pushes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "media-bridge/audio_file_record.h"
#include "media-bridge/audio_records.h"
#include "media-bridge/connect_record.h"
#include "media-bridge/json_members.h"
#include "media-bridge/observer_records.h"
#include "media-bridge/pushed_frames.h"
#include "media-bridge/video_records.h"

namespace {

using namespace tavro;
using namespace tavro::electron;

void require(bool promise) {
  if (!promise) __builtin_trap();
}

// The record's promises to the engine: texts never null, a list's pointer
// null exactly when it is empty, every endpoint a text.
void checkConnectRecord(const rapidjson::Value& root, std::size_t size) {
  const ConnectRecord record(root);
  const TavroConnectConfig& config = record.config();
  require(config.token != nullptr && config.sid != nullptr && config.certFingerprint != nullptr);
  require((config.relayEndpoints == nullptr) == (config.relayEndpointCount == 0));
  require((config.publishTracks == nullptr) == (config.publishTrackCount == 0));
  require((config.subscribeTracks == nullptr) == (config.subscribeTrackCount == 0));
  for (std::uint64_t i = 0; i < config.relayEndpointCount; ++i) {
    const char* endpoint = config.relayEndpoints[i].endpoint;
    // No text read out of the input can be longer than the input.
    require(endpoint != nullptr && std::strlen(endpoint) <= size);
  }
}

bool inside(const std::uint8_t* from, std::uint64_t count, BufferBytes buffer) {
  return from >= buffer.data && count <= buffer.size &&
         std::uint64_t(from - buffer.data) <= buffer.size - count;
}

// What the engine may read of a pushed frame lies inside the Buffer.
void checkPushes(const rapidjson::Value& root, BufferBytes buffer) {
  const CapturedVideoPush captured = ParseCapturedVideoPush(root, buffer);
  const TavroVideoFrame& frame = captured.frame;
  if (captured.refusal != nullptr) {
    require(frame.data == nullptr && frame.dataY == nullptr);
  } else if (frame.dataY != nullptr) {
    const std::int64_t rows = frame.height;
    require(frame.strideY > 0 && frame.strideU >= 0 && frame.strideV >= 0 && rows > 0);
    require(inside(frame.dataY, std::uint64_t(frame.strideY) * std::uint64_t(rows), buffer));
    require(inside(frame.dataU, std::uint64_t(frame.strideU) * std::uint64_t(rows / 2), buffer));
    require(inside(frame.dataV, std::uint64_t(frame.strideV) * std::uint64_t(rows / 2), buffer));
  } else {
    require(frame.data == buffer.data && std::uint64_t(frame.dataSize) == buffer.size);
  }
  const EncodedVideoPush encoded = ParseEncodedVideoPush(root, buffer);
  require(encoded.refusal != nullptr || (encoded.frame.data == buffer.data && encoded.frame.size == buffer.size));
  const AudioSamplesPush samples = ParseAudioSamplesPush(root, buffer);
  require(samples.refusal != nullptr ||
          (samples.frame.data == buffer.data && std::uint64_t(samples.frame.dataSize) == buffer.size &&
           !samples.frame.autoGenMute));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rapidjson::Document document;
  if (!ParseJsonObject(std::string_view(reinterpret_cast<const char*>(data), size), document)) {
    return 0;
  }
  for (const char* name : {"workDir", "extras", "enableDumpAudio", "token", "channel", "timeStamp"}) {
    JsonGetString(document, name);
    JsonGetInt32(document, name, -1);
    JsonGetInt64(document, name, -1);
    JsonGetBool(document, name);
  }
  checkConnectRecord(document, size);
  ParseAudioCaptureConfig(document);
  ParseAudioPlayerConfig(document);
  ParseAudioCodecConfig(document);
  ParseAudioExternalStreamConfig(document);
  ParseVideoCaptureConfig(document);
  ParseVideoCodecConfig(document);
  ParseAudioObserverSwitch(document);
  ParseVideoObserverSwitch(document);
  ParseVolumeIndicationConfig(document);
  const AudioFileRecord file(document);
  require(file.config().fileName != nullptr && std::strlen(file.config().fileName) <= size);
  // Small inputs hold three-plane frames that fit, or nearly.
  checkPushes(document, BufferBytes{data, size});
  return 0;
}
