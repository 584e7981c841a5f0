// What the observer switches and the volume indication hand the engine, read
// from their JSON objects: each value its default unless its member is
// present and of its kind. Script thread, for the one engine call.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

// The arguments of enableAudioFrameObserver.
struct AudioObserverSwitch {
  bool enabled;
  std::int32_t audioSource;
  TavroAudioFrameObserverConfig config;
};
// The arguments of enableVideoFrameObserver.
struct VideoObserverSwitch {
  bool enabled;
  std::int32_t videoSource;
  TavroVideoFrameObserverConfig config;
};

AudioObserverSwitch ParseAudioObserverSwitch(const rapidjson::Value& root);
VideoObserverSwitch ParseVideoObserverSwitch(const rapidjson::Value& root);
TavroVolumeIndicationConfig ParseVolumeIndicationConfig(const rapidjson::Value& root);

}  // namespace tavro::electron
