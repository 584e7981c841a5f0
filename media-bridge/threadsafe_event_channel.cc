#include "media-bridge/threadsafe_event_channel.h"

#include <vector>

#include "addon-support/js_callback.h"
#include "addon-support/js_value.h"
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

}  // namespace

// Plain Node-API calls: while an environment is torn down, its queued calls
// can still arrive when nothing may run, and node-addon-api's error objects
// end the process there. A failure drops the event; an exception thrown by
// the callback stays pending for Node to report.
void DeliverEventOnJsThread(Napi::Env env, Napi::Function function, std::nullptr_t*,
                            EventPayload* payload) {
  const std::unique_ptr<EventPayload> owned(payload);
  if (env == nullptr || function.IsEmpty() || owned == nullptr) return;
  const std::vector<napi_value> arguments = {
      korvo::addon::stringValue(env, owned->eventName),
      korvo::addon::stringValue(env, owned->json),
      owned->hasBinary ? bufferCopy(env, owned->bytes) : korvo::addon::undefinedValue(env),
  };
  // The Buffer holds a copy: the next frame may have the memory at once.
  FrameMemory::Shared().Keep(std::move(owned->bytes));
  for (napi_value argument : arguments) {
    if (argument == nullptr) return;
  }
  korvo::addon::callJsFunction(env, function, korvo::addon::JsReceiver::kUndefined, arguments);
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
