// The members of the "onStats" event: the six stats lists, then the network
// record when there is one. Written on the engine thread that reported them.
#pragma once

#include "media-bridge/json_builder.h"
#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

void WriteStats(JsonBuilder& json, const TavroStats& stats);

}  // namespace tavro::electron
