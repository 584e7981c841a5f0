/*
 * Implements the engine listener: each on* callback builds its JSON inside DropEventOnFailure and
 * hands a payload to Queue. Queue sends it on the channel under kCallbackKey while holding the
 * registry lock shared. Script-thread calls change the registry under the lock held alone, and
 * channels they remove are released only after unlocking. The closed flag is set by ReleaseAll and
 * AbandonAll and cleared by AddEvent; while it is set, Queue drops events before any lookup.
 */
#include "media-bridge/node_tavro_event_handler.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "media-bridge/json_builder.h"
#include "media-bridge/stats_json.h"

namespace tavro::electron {

// Whatever ReleaseAll has not already taken is destroyed here without Release.
NodeTavroEventHandler::~NodeTavroEventHandler() { AbandonAll(); }

// A channel taken out of the registry under the lock held alone is no longer
// reachable by any engine thread, so it is released after the lock.
void NodeTavroEventHandler::AddEvent(const std::string& name, const ChannelFactory& makeChannel) {
  std::unique_ptr<EventChannel> made;
  try {
    made = makeChannel();
  } catch (...) {
    // A failed replacement leaves no registration under `name` at all, rather than the old one.
    RemoveEvent(name);
    throw;
  }
  std::unique_ptr<EventChannel> replaced;
  {
    std::lock_guard lock(mutex);
    // For a new name, operator[] inserts an empty slot, so `replaced` is null and nothing is
    // released.
    std::unique_ptr<EventChannel>& registered = callbacks[name];
    replaced = std::exchange(registered, std::move(made));
    // After ReleaseAll, a new registration lets events flow again, and a later ReleaseAll runs
    // anew.
    closed = false;
  }
  if (replaced) replaced->Release();
}

void NodeTavroEventHandler::RemoveEvent(const std::string& name) {
  std::unique_ptr<EventChannel> removed;
  {
    std::lock_guard lock(mutex);
    const auto registered = callbacks.find(name);
    // An unknown name is not an error: there is nothing to release.
    if (registered == callbacks.end()) return;
    removed = std::move(registered->second);
    callbacks.erase(registered);
  }
  removed->Release();
}

void NodeTavroEventHandler::ReleaseAll() {
  decltype(callbacks) released;
  {
    std::lock_guard lock(mutex);
    // Also true after AbandonAll, so channels already dropped are never released.
    if (closed) return;
    closed = true;
    // The swap empties the registry under the lock, so the Release calls below run with it
    // unlocked.
    released.swap(callbacks);
  }
  for (auto& [name, channel] : released) channel->Release();
}

void NodeTavroEventHandler::AbandonAll() {
  // Here the channels are destroyed under the lock, and each one is abandoned because Release is
  // not called first.
  std::lock_guard lock(mutex);
  closed = true;
  callbacks.clear();
}

void NodeTavroEventHandler::FireEvent(std::string eventName, std::string json,
                                      std::vector<std::uint8_t> bytes, bool hasBinary) {
  // isFrame false: a newer payload never takes this one's place.
  Queue(std::make_unique<EventPayload>(
      EventPayload{std::move(eventName), std::move(json), std::move(bytes), hasBinary, false}));
}

void NodeTavroEventHandler::FireFrame(std::string eventName, std::string json,
                                      std::vector<std::uint8_t> bytes) {
  // A frame always carries its bytes as a Buffer, even when they are empty.
  Queue(std::make_unique<EventPayload>(
      EventPayload{std::move(eventName), std::move(json), std::move(bytes), true, true}));
}

// Shared: a channel leaves the registry only under the lock held alone (it is
// released after), so it lives while any engine thread that found it sends.
// A refused payload is freed after the lock.
void NodeTavroEventHandler::Queue(std::unique_ptr<EventPayload> payload) {
  std::shared_lock lock(mutex);
  if (closed) return;
  // NameHash and std::equal_to<> find the entry from a string_view, with no std::string built per
  // event.
  const auto registered = callbacks.find(std::string_view(kCallbackKey));
  if (registered == callbacks.end()) return;
  registered->second->Send(payload);
}

namespace {

std::string codeAndMessage(std::int32_t code, const char* message) {
  // A null message comes out as "" through String.
  return JsonBuilder().Int("code", code).String("message", message).Build();
}

std::string stateAndReason(std::int32_t state, std::int32_t reason) {
  return JsonBuilder().Int("state", state).Int("reason", reason).Build();
}

}  // namespace

void NodeTavroEventHandler::onError(std::int32_t code, const char* message) {
  // The lambda runs at once inside DropEventOnFailure, so capturing by reference is enough; an
  // exception from building the text or the payload drops only this event.
  DropEventOnFailure([&] { FireEvent("onError", codeAndMessage(code, message), {}, false); });
}

void NodeTavroEventHandler::onWarning(std::int32_t code, const char* message) {
  DropEventOnFailure([&] { FireEvent("onWarning", codeAndMessage(code, message), {}, false); });
}

void NodeTavroEventHandler::onConnectionStatusChange(TavroConnectionStatus status) {
  DropEventOnFailure([&] {
    FireEvent("onConnectionStatusChange", JsonBuilder().Int("status", status).Build(), {}, false);
  });
}

void NodeTavroEventHandler::onStats(const TavroStats& stats) {
  DropEventOnFailure([&] {
    JsonBuilder json;
    // WriteStats adds its members to the root object that is still open; Build then closes it.
    WriteStats(json, stats);
    FireEvent("onStats", json.Build(), {}, false);
  });
}

void NodeTavroEventHandler::onAudioDeviceStateChanged(const TavroAudioDeviceState& state) {
  DropEventOnFailure([&] {
    FireEvent("onAudioDeviceStateChanged", stateAndReason(state.state, state.reason), {}, false);
  });
}

void NodeTavroEventHandler::onAudioDeviceRouteChanged(std::int32_t routeType) {
  DropEventOnFailure([&] {
    FireEvent("onAudioDeviceRouteChanged", JsonBuilder().Int("routeType", routeType).Build(), {},
              false);
  });
}

void NodeTavroEventHandler::onAudioFileState(const TavroAudioFileState& state) {
  DropEventOnFailure([&] {
    FireEvent("onAudioFileState",
              JsonBuilder()
                  .String("fileId", state.fileId)
                  .Int("stateCode", state.stateCode)
                  .Int("errorCode", state.errorCode)
                  .Build(),
              {}, false);
  });
}

void NodeTavroEventHandler::onLocalAudioVolumeIndication(const TavroAudioVolume& volume) {
  DropEventOnFailure([&] {
    FireEvent("onLocalAudioVolumeIndication", JsonBuilder().Int("volume", volume.volume).Build(),
              {}, false);
  });
}

void NodeTavroEventHandler::onVideoDeviceStateChanged(const TavroVideoDeviceState& state) {
  DropEventOnFailure([&] {
    FireEvent("onVideoDeviceStateChanged", stateAndReason(state.state, state.reason), {}, false);
  });
}

void NodeTavroEventHandler::onDataMsg(const TavroDataMsg& message) {
  DropEventOnFailure([&] {
    std::vector<std::uint8_t> bytes;
    // Null data or size 0 leaves `bytes` empty, yet hasBinary stays true, so the script gets an
    // empty Buffer.
    if (message.data != nullptr && message.size > 0) {
      bytes.assign(message.data, message.data + message.size);
    }
    // dataSize reports message.size even when no bytes were copied: e.g. null data with size 10
    // gives dataSize 10 and an empty Buffer.
    FireEvent("onDataMsg", JsonBuilder().Uint64("dataSize", message.size).Build(),
              std::move(bytes), true);
  });
}

}  // namespace tavro::electron
