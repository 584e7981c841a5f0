// The connection record Connect hands the engine, built from its JSON object:
// the texts, relay endpoints and track lists it points at are owned here and
// live as long as the record. Script thread, for the one engine call.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "platform/tavro_client_sdk/tavro_records.h"

namespace tavro::electron {

// The object elements of the array member `name`, each read as a track
// parameter; an empty list when the member is missing or not an array.
std::vector<TavroTrackParam> ParseTrackList(const rapidjson::Value& root, const char* name);

class ConnectRecord {
 public:
  explicit ConnectRecord(const rapidjson::Value& root);
  ConnectRecord(const ConnectRecord&) = delete;
  ConnectRecord& operator=(const ConnectRecord&) = delete;

  // Points into this object.
  const TavroConnectConfig& config() const { return config_; }

 private:
  std::string token_;
  std::string sid_;
  std::string certFingerprint_;
  std::string workspaceIdHash_;
  std::vector<std::string> endpointTexts_;
  std::vector<TavroRelayEndpoint> relayEndpoints_;
  std::vector<TavroTrackParam> publishTracks_;
  std::vector<TavroTrackParam> subscribeTracks_;
  TavroConnectConfig config_{};
};

}  // namespace tavro::electron
