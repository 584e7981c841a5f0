/*
 * Wraps a Node-API thread-safe function as JsCallbackChannel. create uses either the caller's
 * invoker and context, or JsCallbackInvoker with a static receiver tag as its context. send hands
 * a payload to the queue only when it is queued. JsCallbackInvoker takes the payload back on the
 * script thread and calls through callJsFunction.
 */
#include "addon-support/js_callback.h"

namespace korvo::addon {
namespace {

// The default invoker's context names the receiver; static, so that a channel
// needs nothing freed for it.
constexpr JsReceiver kUndefinedReceiver = JsReceiver::kUndefined;
constexpr JsReceiver kGlobalReceiver = JsReceiver::kGlobal;

void* receiverContext(JsReceiver receiver) {
  // Any receiver other than kGlobal maps to the undefined tag. The const_cast only suits the void*
  // context; the invoker reads it back as const.
  return const_cast<JsReceiver*>(receiver == JsReceiver::kGlobal ? &kGlobalReceiver
                                                                 : &kUndefinedReceiver);
}

}  // namespace

void callJsFunction(napi_env env, napi_value function, JsReceiver receiver,
                    const std::vector<napi_value>& arguments) {
  napi_value self;
  const napi_status status = receiver == JsReceiver::kGlobal ? napi_get_global(env, &self)
                                                             : napi_get_undefined(env, &self);
  // If `this` cannot be obtained, no call is made.
  if (status != napi_ok) return;
  napi_value result;
  napi_call_function(env, self, function, arguments.size(), arguments.data(), &result);
}

void JsCallbackInvoker(napi_env env, napi_value function, void* context, void* payload) {
  // Ownership is taken first, so the payload is freed on every return, including the early one at
  // teardown or abort.
  const std::unique_ptr<JsCallbackPayload> owned(static_cast<JsCallbackPayload*>(payload));
  if (env == nullptr || function == nullptr) return;
  const JsReceiver receiver =
      context != nullptr ? *static_cast<const JsReceiver*>(context) : JsReceiver::kUndefined;
  callJsFunction(env, function, receiver,
                 owned != nullptr ? owned->arguments(env) : std::vector<napi_value>{});
}

std::optional<JsCallbackChannel> JsCallbackChannel::create(
    napi_env env, napi_value function, const JsCallbackChannelOptions& options) {
  napi_value name;
  if (napi_create_string_utf8(env, options.resourceName.data(), options.resourceName.size(),
                              &name) != napi_ok) {
    return std::nullopt;
  }
  const bool ownInvoker = options.invoker != nullptr;
  napi_threadsafe_function tsfn;
  // The call passes no async resource and an initial thread count of 1, so the creator's single
  // release ends the channel. The finalizer and its data pass through untouched.
  if (napi_create_threadsafe_function(
          env, function, nullptr, name, options.maxQueueSize, 1, options.finalizeData,
          options.finalizer, ownInvoker ? options.context : receiverContext(options.receiver),
          ownInvoker ? options.invoker : JsCallbackInvoker, &tsfn) != napi_ok) {
    return std::nullopt;
  }
  return JsCallbackChannel(tsfn);
}

napi_status JsCallbackChannel::send(std::unique_ptr<JsCallbackPayload> payload) const {
  const napi_status status =
      napi_call_threadsafe_function(tsfn_, payload.get(), napi_tsfn_nonblocking);
  // On success the queue owns the payload. On failure the unique_ptr frees it on return.
  if (status == napi_ok) payload.release();
  return status;
}

napi_status JsCallbackChannel::release() const {
  return napi_release_threadsafe_function(tsfn_, napi_tsfn_release);
}

napi_status JsCallbackChannel::abort() const {
  return napi_release_threadsafe_function(tsfn_, napi_tsfn_abort);
}

napi_status JsCallbackChannel::unreference(napi_env env) const {
  return napi_unref_threadsafe_function(env, tsfn_);
}

}  // namespace korvo::addon
