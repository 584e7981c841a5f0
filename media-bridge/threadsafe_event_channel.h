// A registration's channel into script: a Node-API thread-safe function over
// the registered function, unreferenced so that it never keeps the process
// alive, whose invoker delivers each event on the script thread and frees its
// payload on every path, teardown included.
#pragma once

#include <napi.h>

#include <memory>
#include <string>

#include "media-bridge/event_channel.h"

namespace tavro::electron {

// Script thread: calls `function` with (eventName, json, Buffer copy of the
// bytes or undefined) and receiver undefined, then frees the payload; calls
// nothing when the environment or the function is gone. Never throws.
void DeliverEventOnJsThread(Napi::Env env, Napi::Function function, std::nullptr_t* context,
                            EventPayload* payload);

class ThreadsafeEventChannel final : public EventChannel {
 public:
  // Script thread; throws a script error when Node-API refuses.
  static std::unique_ptr<EventChannel> Make(Napi::Env env, Napi::Function function,
                                            const std::string& registrationName);

  bool Send(std::unique_ptr<EventPayload>& payload) override;
  void Release() override;

 private:
  ThreadsafeEventChannel() = default;

  using ThreadSafeFunction =
      Napi::TypedThreadSafeFunction<std::nullptr_t, EventPayload, DeliverEventOnJsThread>;

  ThreadSafeFunction function_;
};

}  // namespace tavro::electron
