/*
 * Builds the engine's audio records field by field from JSON members, each with a fixed default
 * such as channel 1, codec type 1, sample rate 48000 and volumes 100. The capture and player
 * records go through one template, which needs only that both have isExternal and channel members.
 */
#include "media-bridge/audio_records.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {
namespace {

// Capture and player records share their layout.
template <class Record>
Record ParseAudioChannelConfig(const rapidjson::Value& root) {
  // Value-initialized, so any field not set below stays zero.
  Record config{};
  config.isExternal = JsonGetBool(root, "isExternal");
  config.channel = JsonGetInt32(root, "channel", 1);
  return config;
}

}  // namespace

TavroAudioCaptureConfig ParseAudioCaptureConfig(const rapidjson::Value& root) {
  return ParseAudioChannelConfig<TavroAudioCaptureConfig>(root);
}

TavroAudioPlayerConfig ParseAudioPlayerConfig(const rapidjson::Value& root) {
  return ParseAudioChannelConfig<TavroAudioPlayerConfig>(root);
}

TavroAudioCodecConfig ParseAudioCodecConfig(const rapidjson::Value& root) {
  TavroAudioCodecConfig config{};
  config.trackType = JsonGetInt32(root, "trackType", 0);
  config.codecType = JsonGetInt32(root, "codecType", 1);
  config.sampleRate = JsonGetInt32(root, "sampleRate", 48000);
  config.channel = JsonGetInt32(root, "channel", 1);
  config.bitrate = JsonGetInt32(root, "bitrate", 32000);
  return config;
}

TavroAudioExternalStreamConfig ParseAudioExternalStreamConfig(const rapidjson::Value& root) {
  TavroAudioExternalStreamConfig config{};
  config.trackType = JsonGetInt32(root, "trackType", 0);
  config.codecType = JsonGetInt32(root, "codecType", 1);
  // This record names its count channels, where the codec record says channel.
  config.channels = JsonGetInt32(root, "channels", 1);
  config.sampleRate = JsonGetInt32(root, "sampleRate", 48000);
  config.playoutVolume = JsonGetInt32(root, "playoutVolume", 100);
  config.publishVolume = JsonGetInt32(root, "publishVolume", 100);
  config.maxBufferDuration = JsonGetInt32(root, "maxBufferDuration", 600000);
  config.enable3A = JsonGetBool(root, "enable3A");
  return config;
}

}  // namespace tavro::electron
