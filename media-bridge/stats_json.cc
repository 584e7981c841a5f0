/*
 * Writes an engine stats report as members of a JSON object the caller's builder already has open.
 * Each of the six lists becomes a keyed array of objects, and the network record becomes an
 * object. elements turns a pointer and a count into a span. writeList writes the members that all
 * list elements share and then calls a tail for each list. writeMediaList and writeDataMsgList
 * choose that tail.
 */
#include "media-bridge/stats_json.h"

#include <span>

namespace tavro::electron {
namespace {

using Writer = JsonBuilder::Writer;

// A list whose pointer is null counts as empty, whatever its count says.
template <class Element>
std::span<const Element> elements(const Element* first, std::uint32_t count) {
  if (first == nullptr) return {};
  return {first, count};
}

// One list: an array of objects, each opening with the members every element
// has, then those `writeTail` adds.
template <class Element, class Tail>
void writeList(Writer& writer, const char* key, std::span<const Element> list, Tail writeTail) {
  // The key and the array are written even for an empty span, so the script always sees all six
  // list names.
  writer.Key(key);
  writer.StartArray();
  for (const Element& element : list) {
    writer.StartObject();
    writer.Key("trackType");
    writer.Int(element.trackType);
    writer.Key("bitrate");
    writer.Uint(element.bitrate);
    writer.Key("bytes");
    writer.Uint64(element.bytes);
    // The tail runs inside the element's object, after the shared members and before EndObject, so
    // it can only add members.
    writeTail(element);
    writer.EndObject();
  }
  writer.EndArray();
}

// `levelKey` names the volume or frame rate; video subscribe lists also carry
// the render rate.
void writeMediaList(Writer& writer, const char* key, std::span<const TavroMediaStats> list,
                    const char* levelKey, bool withRenderFps) {
  // The single level field is written under the caller's key. For example, audio publish writes it
  // as encodeVolume and video subscribe writes it as decodeFps.
  writeList(writer, key, list, [&](const TavroMediaStats& element) {
    writer.Key(levelKey);
    writer.Uint(element.level);
    // Only videoSubscribeStats passes true, so the other three media lists have no renderFps
    // member.
    if (withRenderFps) {
      writer.Key("renderFps");
      writer.Uint(element.renderFps);
    }
  });
}

void writeDataMsgList(Writer& writer, const char* key, std::span<const TavroDataMsgStats> list) {
  // Data message elements carry only the shared trackType, bitrate and bytes.
  writeList(writer, key, list, [](const TavroDataMsgStats&) {});
}

void writeNetwork(Writer& writer, const TavroNetworkStats& network) {
  writer.Key("networkStats");
  writer.StartObject();
  writer.Key("sendBitrate");
  writer.Uint(network.sendBitrate);
  writer.Key("sendBytes");
  writer.Uint64(network.sendBytes);
  writer.Key("recvBitrate");
  writer.Uint(network.recvBitrate);
  writer.Key("recvBytes");
  writer.Uint64(network.recvBytes);
  writer.Key("loss");
  writer.Uint(network.loss);
  writer.Key("rtt");
  writer.Uint(network.rtt);
  writer.EndObject();
}

}  // namespace

void WriteStats(JsonBuilder& json, const TavroStats& stats) {
  Writer& writer = json.writer();
  // The order of these calls fixes the order of the members in the event JSON.
  writeMediaList(writer, "audioPublishStats",
                 elements(stats.audioPublishStats, stats.audioPublishCount), "encodeVolume", false);
  writeMediaList(writer, "audioSubscribeStats",
                 elements(stats.audioSubscribeStats, stats.audioSubscribeCount), "playVolume", false);
  writeMediaList(writer, "videoPublishStats",
                 elements(stats.videoPublishStats, stats.videoPublishCount), "encodeFps", false);
  writeMediaList(writer, "videoSubscribeStats",
                 elements(stats.videoSubscribeStats, stats.videoSubscribeCount), "decodeFps", true);
  writeDataMsgList(writer, "dataMsgPublishStats",
                   elements(stats.dataMsgPublishStats, stats.dataMsgPublishCount));
  writeDataMsgList(writer, "dataMsgSubscribeStats",
                   elements(stats.dataMsgSubscribeStats, stats.dataMsgSubscribeCount));
  // Unlike the lists, a null network record leaves out the networkStats key entirely instead of
  // writing an empty object.
  if (stats.networkStats != nullptr) writeNetwork(writer, *stats.networkStats);
}

}  // namespace tavro::electron
