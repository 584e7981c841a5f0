// The JSON-text arguments script hands the bridge: any bytes, parsed as one
// strict object, then read by every member rule and as a connection record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "media-bridge/connect_record.h"
#include "media-bridge/json_members.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro::electron;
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
  // The record's promises to the engine: texts never null, a list's pointer
  // null exactly when it is empty, every endpoint a text.
  const ConnectRecord record(document);
  const tavro::TavroConnectConfig& config = record.config();
  if (config.token == nullptr || config.sid == nullptr || config.certFingerprint == nullptr ||
      (config.relayEndpoints == nullptr) != (config.relayEndpointCount == 0) ||
      (config.publishTracks == nullptr) != (config.publishTrackCount == 0) ||
      (config.subscribeTracks == nullptr) != (config.subscribeTrackCount == 0)) {
    __builtin_trap();
  }
  for (std::uint64_t i = 0; i < config.relayEndpointCount; ++i) {
    const char* endpoint = config.relayEndpoints[i].endpoint;
    // No text read out of the input can be longer than the input.
    if (endpoint == nullptr || std::strlen(endpoint) > size) __builtin_trap();
  }
  return 0;
}
