/*
 * Fills the engine's observer and volume-indication records from a parsed JSON object, with one
 * member lookup and a fixed default for each field.
 */
#include "media-bridge/observer_records.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {

AudioObserverSwitch ParseAudioObserverSwitch(const rapidjson::Value& root) {
  AudioObserverSwitch request{};
  // JsonGetBool is given no default, so its answer for a missing "enabled" decides whether the
  // switch turns the observer on.
  request.enabled = JsonGetBool(root, "enabled");
  request.audioSource = JsonGetInt32(root, "audioSource", 0);
  request.config.sampleRate = JsonGetInt32(root, "sampleRate", 48000);
  request.config.channels = JsonGetInt32(root, "channels", 1);
  // No JSON member feeds the reserved field; it is always zero.
  request.config.reserved = 0;
  return request;
}

VideoObserverSwitch ParseVideoObserverSwitch(const rapidjson::Value& root) {
  VideoObserverSwitch request{};
  request.enabled = JsonGetBool(root, "enabled");
  request.videoSource = JsonGetInt32(root, "videoSource", 0);
  request.config.format = JsonGetInt32(root, "format", 1);
  request.config.alignment = JsonGetInt32(root, "alignment", 0);
  request.config.reserved = 0;
  // The mirror flag is read like "enabled", with no default given.
  request.config.mirrorApplied = JsonGetBool(root, "mirrorApplied");
  return request;
}

TavroVolumeIndicationConfig ParseVolumeIndicationConfig(const rapidjson::Value& root) {
  TavroVolumeIndicationConfig config{};
  config.interval = JsonGetInt32(root, "interval", 0);
  config.smooth = JsonGetInt32(root, "smooth", 3);
  return config;
}

}  // namespace tavro::electron
