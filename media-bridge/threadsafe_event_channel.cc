#include "media-bridge/threadsafe_event_channel.h"

#include <vector>

#include "addon-support/js_callback.h"
#include "addon-support/js_value.h"
#include "media-bridge/delivery_queue.h"
#include "media-bridge/frame_memory.h"

namespace tavro::electron {

namespace {

// A copy, never an external Buffer: hosts with a memory cage refuse those.
napi_value bufferCopy(napi_env env, const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kNothing = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  napi_create_buffer_copy(env, bytes.size(), bytes.empty() ? &kNothing : bytes.data(), &data,
                          &buffer);
  return buffer;
}

void DeliverOldest(Napi::Env env, Napi::Function function, ThreadsafeEventChannel::Shared* shared,
                   std::nullptr_t*);

using ThreadSafeFunction =
    Napi::TypedThreadSafeFunction<ThreadsafeEventChannel::Shared, std::nullptr_t, DeliverOldest>;

}  // namespace

struct ThreadsafeEventChannel::Shared {
  // Each call carries nothing: it delivers whatever is oldest by then.
  DeliveryQueue queue{[this] { return function.NonBlockingCall() == napi_ok; },
                      DeliveryCounts::Process()};
  ThreadSafeFunction function;
};

namespace {

// Plain Node-API calls: while an environment is torn down, its queued calls
// can still arrive when nothing may run (no environment: the queue may be
// gone with it), and node-addon-api's error objects end the process there.
void DeliverOldest(Napi::Env env, Napi::Function function, ThreadsafeEventChannel::Shared* shared,
                   std::nullptr_t*) {
  if (env == nullptr || function.IsEmpty() || shared == nullptr) return;
  if (auto payload = shared->queue.Take()) DeliverEventOnJsThread(env, function, std::move(payload));
}

}  // namespace

// A failure drops the event.
void DeliverEventOnJsThread(napi_env env, napi_value function,
                            std::unique_ptr<EventPayload> payload) {
  const std::vector<napi_value> arguments = {
      korvo::addon::stringValue(env, payload->eventName),
      korvo::addon::stringValue(env, payload->json),
      payload->hasBinary ? bufferCopy(env, payload->bytes) : korvo::addon::undefinedValue(env),
  };
  // The Buffer holds a copy: the next frame may have the memory at once.
  FrameMemory::Shared().Keep(std::move(payload->bytes));
  for (napi_value argument : arguments) {
    if (argument == nullptr) return;
  }
  korvo::addon::callJsFunction(env, function, korvo::addon::JsReceiver::kUndefined, arguments);
}

std::unique_ptr<EventChannel> ThreadsafeEventChannel::Make(Napi::Env env, Napi::Function function,
                                                           const std::string& registrationName) {
  auto shared = std::make_shared<Shared>();
  // No resource object; an unbounded queue (what waits is bounded in the
  // DeliveryQueue); one thread, the engine's side. The function keeps the
  // shared part until its finalizer, which ends the queue's calls for good.
  auto* kept = new std::shared_ptr<Shared>(shared);
  try {
    shared->function = ThreadSafeFunction::New(
        env, function, "TavroEvent_" + registrationName, 0, 1, shared.get(),
        [](Napi::Env, std::shared_ptr<Shared>* finalized, Shared*) {
          (*finalized)->queue.Abandon();
          delete finalized;
        },
        kept);
  } catch (...) {
    delete kept;
    throw;
  }
  std::unique_ptr<EventChannel> channel(new ThreadsafeEventChannel(shared));
  try {
    shared->function.Unref(env);
  } catch (...) {
    channel->Release();
    throw;
  }
  return channel;
}

bool ThreadsafeEventChannel::Send(std::unique_ptr<EventPayload>& payload) {
  return shared_->queue.Push(payload);
}

// The calls already asked for still deliver what waits, then the function
// finalizes itself. Once finalized (the environment's teardown), the function
// is gone and the queue abandoned.
void ThreadsafeEventChannel::Release() {
  if (shared_->queue.Close()) shared_->function.Release();
}

}  // namespace tavro::electron
