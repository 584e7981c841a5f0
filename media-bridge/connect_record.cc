/*
 * Builds the connection record from a JSON object: texts are copied into members, the relay
 * endpoint and track arrays into vectors, and the record's pointers and counts are set last, once
 * no vector will grow. Array elements that are not objects are skipped.
 */
#include "media-bridge/connect_record.h"

#include "media-bridge/json_members.h"

namespace tavro::electron {
namespace {

// Gives null for an empty list, where data() may be any pointer, so the engine sees a null pointer
// with a count of 0.
template <class Element>
const Element* firstOrNull(const std::vector<Element>& list) {
  return list.empty() ? nullptr : list.data();
}

}  // namespace

std::vector<TavroTrackParam> ParseTrackList(const rapidjson::Value& root, const char* name) {
  std::vector<TavroTrackParam> tracks;
  const rapidjson::Value* list = JsonGetArray(root, name);
  if (list == nullptr) return tracks;
  for (const rapidjson::Value& element : list->GetArray()) {
    if (!element.IsObject()) continue;
    tracks.push_back({JsonGetInt32(element, "trackType", 0), JsonGetInt32(element, "trackMode", 0)});
  }
  return tracks;
}

ConnectRecord::ConnectRecord(const rapidjson::Value& root)
    : token_(JsonGetString(root, "token")),
      sid_(JsonGetString(root, "sid")),
      certFingerprint_(JsonGetString(root, "certFingerprint")),
      workspaceIdHash_(JsonGetString(root, "workspaceIdHash")),
      publishTracks_(ParseTrackList(root, "publishTracks")),
      subscribeTracks_(ParseTrackList(root, "subscribeTracks")) {
  // Every endpoint text is copied before the first record points at one, so
  // no pointer into the copies moves while the records are made.
  if (const rapidjson::Value* relays = JsonGetArray(root, "relayEndpoints")) {
    for (const rapidjson::Value& element : relays->GetArray()) {
      if (element.IsObject()) endpointTexts_.push_back(JsonGetString(element, "endpoint"));
    }
    std::size_t k = 0;
    // Both passes skip the same non-object elements, so k stays in step with the texts: for
    // [object, 5, object] the texts are 0 and 1 and k ends at 2.
    for (const rapidjson::Value& element : relays->GetArray()) {
      if (!element.IsObject()) continue;
      relayEndpoints_.push_back({JsonGetInt32(element, "routeIndex", -1),
                                 endpointTexts_[k++].c_str(), JsonGetInt32(element, "port", 0)});
    }
  }
  config_.token = token_.c_str();
  config_.sid = sid_.c_str();
  config_.certFingerprint = certFingerprint_.c_str();
  // An empty hash goes to the engine as null; the other texts go as they are, empty or not.
  config_.workspaceIdHash = workspaceIdHash_.empty() ? nullptr : workspaceIdHash_.c_str();
  config_.relayEndpoints = firstOrNull(relayEndpoints_);
  config_.relayEndpointCount = relayEndpoints_.size();
  config_.publishTracks = firstOrNull(publishTracks_);
  config_.publishTrackCount = publishTracks_.size();
  config_.subscribeTracks = firstOrNull(subscribeTracks_);
  config_.subscribeTrackCount = subscribeTracks_.size();
}

}  // namespace tavro::electron
