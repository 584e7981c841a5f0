// The records of the audio capture, player, codec and external-stream methods,
// read from their JSON objects: each field its default unless its member is
// present and of its kind. Script thread, for the one engine call.
#pragma once

#include <rapidjson/document.h>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

TavroAudioCaptureConfig ParseAudioCaptureConfig(const rapidjson::Value& root);
TavroAudioPlayerConfig ParseAudioPlayerConfig(const rapidjson::Value& root);
// Shared by the encoder and the decoder.
TavroAudioCodecConfig ParseAudioCodecConfig(const rapidjson::Value& root);
// The stream's format and volumes; its id is the member "streamId".
TavroAudioExternalStreamConfig ParseAudioExternalStreamConfig(const rapidjson::Value& root);

}  // namespace tavro::electron
