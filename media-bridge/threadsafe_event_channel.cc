#include "media-bridge/threadsafe_event_channel.h"

namespace tavro::electron {

void DeliverEventOnJsThread(Napi::Env env, Napi::Function function, std::nullptr_t*,
                            EventPayload* payload) {
  const std::unique_ptr<EventPayload> owned(payload);
  if (env == nullptr || function.IsEmpty() || owned == nullptr) return;
  // A copy, never an external Buffer: hosts with a memory cage refuse those.
  const Napi::Value bytes =
      !owned->hasBinary ? env.Undefined()
      : owned->bytes.empty()
          ? Napi::Buffer<std::uint8_t>::New(env, 0).As<Napi::Value>()
          : Napi::Buffer<std::uint8_t>::Copy(env, owned->bytes.data(), owned->bytes.size())
                .As<Napi::Value>();
  function.Call(env.Undefined(), {Napi::String::New(env, owned->eventName),
                                  Napi::String::New(env, owned->json), bytes});
}

std::unique_ptr<EventChannel> ThreadsafeEventChannel::Make(Napi::Env env, Napi::Function function,
                                                           const std::string& registrationName) {
  std::unique_ptr<ThreadsafeEventChannel> channel(new ThreadsafeEventChannel);
  // No resource object; an unbounded queue; one thread, the engine's side.
  channel->function_ =
      ThreadSafeFunction::New(env, function, "TavroEvent_" + registrationName, 0, 1);
  try {
    channel->function_.Unref(env);
  } catch (...) {
    channel->Release();
    throw;
  }
  return channel;
}

bool ThreadsafeEventChannel::Send(std::unique_ptr<EventPayload>& payload) {
  if (function_.NonBlockingCall(payload.get()) != napi_ok) return false;
  payload.release();
  return true;
}

void ThreadsafeEventChannel::Release() { function_.Release(); }

}  // namespace tavro::electron
