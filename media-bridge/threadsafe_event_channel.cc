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

void Deliver(Napi::Env env, Napi::Function function, ThreadsafeEventChannel::Shared* shared,
             EventPayload* event);

using ThreadSafeFunction =
    Napi::TypedThreadSafeFunction<ThreadsafeEventChannel::Shared, EventPayload, Deliver>;

}  // namespace

struct ThreadsafeEventChannel::Shared {
  // A frame's call carries nothing: it delivers the oldest frame by then.
  DeliveryQueue queue{[this] { return function.NonBlockingCall() == napi_ok; },
                      DeliveryCounts::Process()};
  ThreadSafeFunction function;
};

namespace {

// An event's call carries it; a frame's call takes the oldest frame waiting.
// Plain Node-API calls: while an environment is torn down, its queued calls
// can still arrive when nothing may run (no environment: the queue may be
// gone with it), and node-addon-api's error objects end the process there.
void Deliver(Napi::Env env, Napi::Function function, ThreadsafeEventChannel::Shared* shared,
             EventPayload* event) {
  std::unique_ptr<EventPayload> payload(event);
  if (env == nullptr || function.IsEmpty() || shared == nullptr) return;
  if (payload) {
    shared->queue.EventLeft(DeliveryQueue::CostOf(*payload));
  } else {
    payload = shared->queue.TakeFrame();
  }
  if (payload) DeliverEventOnJsThread(env, function, std::move(payload));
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
  // No resource object; an unbounded queue of calls (what they hold is
  // bounded by the DeliveryQueue); one thread, the engine's side. The
  // function keeps the shared part until its finalizer, which ends the
  // frames' calls for good.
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
  if (payload->isFrame) return shared_->queue.PushFrame(payload);
  const std::size_t cost = DeliveryQueue::CostOf(*payload);
  if (!shared_->queue.TakeEventRoom(cost)) return false;
  if (shared_->function.NonBlockingCall(payload.get()) != napi_ok) {
    shared_->queue.EventLeft(cost);
    return false;
  }
  payload.release();
  return true;
}

// The calls already asked for still deliver what waits, then the function
// finalizes itself. Once finalized (the environment's teardown), the function
// is gone and the queue abandoned.
void ThreadsafeEventChannel::Release() {
  if (shared_->queue.Close()) shared_->function.Release();
}

}  // namespace tavro::electron
