// A registration's channel into script: a Node-API thread-safe function over
// the registered function, unreferenced so that it never keeps the process
// alive, called once for each event (which the call carries) and each frame
// (whose call delivers the oldest frame waiting), on the script thread; and
// the DeliveryQueue that bounds what waits. Payloads are freed on every path,
// teardown included.
#pragma once

#include <napi.h>

#include <memory>
#include <string>

#include "media-bridge/event_channel.h"

namespace tavro::electron {

// Script thread: calls `function` with (eventName, json, Buffer copy of the
// bytes or undefined) and receiver undefined, then frees the payload. Never
// throws; an exception thrown by the callback stays pending for Node.
void DeliverEventOnJsThread(napi_env env, napi_value function,
                            std::unique_ptr<EventPayload> payload);

class ThreadsafeEventChannel final : public EventChannel {
 public:
  // Script thread; throws a script error when Node-API refuses.
  static std::unique_ptr<EventChannel> Make(Napi::Env env, Napi::Function function,
                                            const std::string& registrationName);

  bool Send(std::unique_ptr<EventPayload>& payload) override;
  void Release() override;

  // What the channel and its thread-safe function share, the latter until
  // its finalizer: deliveries go on after a released channel is gone.
  struct Shared;

 private:
  explicit ThreadsafeEventChannel(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

}  // namespace tavro::electron
