// The bridge's engine listener and its registry of script callbacks: the
// script thread registers and releases channels, the engine's threads (often
// several at once) turn each event into JSON and queue it on the registration
// "call_back_with_event". One lock guards the registry: the script thread
// takes it alone to change the registry, engine threads share it while they
// send, so that they never wait for each other, and only for the script
// thread while it changes the registry. A change waits only for the sends
// under way, not for a storm of them to end (WriterPreferringMutex).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "media-bridge/event_channel.h"
#include "media-bridge/writer_preferring_mutex.h"
#include "platform/tavro_client_sdk/tavro_event_listener.h"

namespace tavro::electron {

class NodeTavroEventHandler final : public TavroEngineEventListener {
 public:
  static constexpr const char* kCallbackKey = "call_back_with_event";

  // Makes a registration's channel; throws when it cannot.
  using ChannelFactory = std::function<std::unique_ptr<EventChannel>()>;

  NodeTavroEventHandler() = default;
  // Abandons every channel.
  ~NodeTavroEventHandler() override;

  // Script thread. Replaces (releasing) any registration under `name` and
  // reopens the handler. The channel is made outside the lock, as making one
  // may run script (async hooks) that reaches this handler again. When
  // `makeChannel` throws, the registration under `name` is removed (released)
  // and the exception reaches the caller.
  void AddEvent(const std::string& name, const ChannelFactory& makeChannel);
  void RemoveEvent(const std::string& name);
  // Closes the handler and releases every channel outside the lock; once.
  void ReleaseAll();
  // Closes the handler and drops every channel unreleased: their environment
  // has ended.
  void AbandonAll();

  // Any thread. Queues the event on "call_back_with_event", or drops it when
  // the handler is closed, nothing is registered there or the queue refuses.
  void FireEvent(std::string eventName, std::string json, std::vector<std::uint8_t> bytes,
                 bool hasBinary);
  // Any thread. The same for an observed frame (delivered with a Buffer),
  // which a newer frame may stand for while the script falls behind.
  void FireFrame(std::string eventName, std::string json, std::vector<std::uint8_t> bytes);

  void onError(std::int32_t code, const char* message) override;
  void onWarning(std::int32_t code, const char* message) override;
  void onConnectionStatusChange(TavroConnectionStatus status) override;
  void onStats(const TavroStats& stats) override;
  void onAudioDeviceStateChanged(const TavroAudioDeviceState& state) override;
  void onAudioDeviceRouteChanged(std::int32_t routeType) override;
  void onAudioFileState(const TavroAudioFileState& state) override;
  void onLocalAudioVolumeIndication(const TavroAudioVolume& volume) override;
  void onVideoDeviceStateChanged(const TavroVideoDeviceState& state) override;
  void onDataMsg(const TavroDataMsg& message) override;

 private:
  // Looks names up as they are, without making a string of each.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  void Queue(std::unique_ptr<EventPayload> payload);

  WriterPreferringMutex mutex;
  std::unordered_map<std::string, std::unique_ptr<EventChannel>, NameHash, std::equal_to<>> callbacks;
  bool closed = false;
};

// Runs `fire` and drops the event when it fails: an exception must never
// reach an engine thread.
template <class Fire>
void DropEventOnFailure(Fire&& fire) noexcept {
  try {
    fire();
  } catch (...) {
  }
}

}  // namespace tavro::electron
