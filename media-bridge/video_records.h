// The records of the video capture and codec methods, read from their JSON
// objects: each field its default unless its member is present and of its
// kind. Script thread, for the one engine call.
#pragma once

#include <rapidjson/document.h>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

TavroVideoCaptureConfig ParseVideoCaptureConfig(const rapidjson::Value& root);
// Shared by the encoder and the decoder.
TavroVideoCodecConfig ParseVideoCodecConfig(const rapidjson::Value& root);

}  // namespace tavro::electron
