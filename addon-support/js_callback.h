// Calls from native threads into a script function: a channel (a Node-API
// thread-safe function) that any thread queues payloads on without blocking,
// and the invoker that makes each call on the script thread. The script thread
// creates channels; the addon that created one releases it.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace korvo::addon {

// One queued call: made by the sender, owned by the channel once queued, and
// freed by the invoker after the call (or without a call at teardown).
class JsCallbackPayload {
 public:
  virtual ~JsCallbackPayload() = default;
  // Script thread: the arguments of the call.
  virtual std::vector<napi_value> arguments(napi_env env) const = 0;
};

// `this` of the script call.
enum class JsReceiver { kUndefined, kGlobal };

struct JsCallbackChannelOptions {
  std::string_view resourceName;
  std::size_t maxQueueSize = 0;  // 0: unbounded
  JsReceiver receiver = JsReceiver::kUndefined;  // used by JsCallbackInvoker only

  // For an addon that delivers with its own invoker and context (then
  // `receiver` is its own business) or needs to hear of the finalization.
  napi_threadsafe_function_call_js invoker = nullptr;  // nullptr: JsCallbackInvoker
  void* context = nullptr;
  napi_finalize finalizer = nullptr;
  void* finalizeData = nullptr;
};

// The default invoker, run by Node on the script thread for each queued call.
// Frees the payload on every path; calls nothing when the environment or the
// function is gone (teardown, abort). A null payload calls with no arguments.
void JsCallbackInvoker(napi_env env, napi_value function, void* context, void* payload);

// Calls `function` with the receiver chosen; the result is dropped and an
// exception it throws stays pending for Node to report.
void callJsFunction(napi_env env, napi_value function, JsReceiver receiver,
                    const std::vector<napi_value>& arguments);

// A handle, copied freely; one initial thread and no later acquire, so the one
// release (or abort) by its creator ends it. Made referenced: it keeps the
// script environment alive until ended or unreferenced.
class JsCallbackChannel {
 public:
  // Script thread. Nothing when the channel could not be made: the finalizer
  // never runs and `finalizeData` stays the caller's. Once made, the finalizer
  // runs exactly once, after the creator's release or abort (or at teardown).
  static std::optional<JsCallbackChannel> create(napi_env env, napi_value function,
                                                 const JsCallbackChannelOptions& options);

  // Any thread, never blocks. napi_ok when queued; otherwise (napi_queue_full,
  // napi_closing) the payload has been freed here.
  napi_status send(std::unique_ptr<JsCallbackPayload> payload) const;
  // Any thread. release lets the queued calls run first; abort drops them
  // (the invoker frees them without a call).
  napi_status release() const;
  napi_status abort() const;
  // Script thread: the channel no longer keeps the script environment alive.
  // On failure it still does; the creator decides whether to end it.
  napi_status unreference(napi_env env) const;

 private:
  explicit JsCallbackChannel(napi_threadsafe_function tsfn) : tsfn_(tsfn) {}

  napi_threadsafe_function tsfn_;
};

}  // namespace korvo::addon
