// The reachprobe addon: startProbe(ip, port, callback) answers a cancelProbe
// function and later calls back once with "tcpReachable", "localNetworkDenied"
// or "unknown". Script functions and finalizers run on the script thread; the
// probes themselves run on the environment's probe queue.
#include <node_api.h>

#include <memory>
#include <vector>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_callback.h"
#include "addon-support/js_read.h"
#include "addon-support/js_value.h"
#include "apps/desktop/native/reachprobe/probe_arguments.h"
#include "apps/desktop/native/reachprobe/probe_environment.h"
#include "apps/desktop/native/reachprobe/probe_operation.h"

namespace korvo::reachprobe {
namespace {

using EnvironmentRef = std::shared_ptr<ProbeEnvironment>;
using ProbeRef = std::shared_ptr<ProbeOperation>;

// Adapts the script callback channel to ProbeChannel. It sends a null payload, so
// deliverProbeResult reads the word from the probe and not from the call.
class ThreadsafeProbeChannel final : public ProbeChannel {
 public:
  explicit ThreadsafeProbeChannel(addon::JsCallbackChannel channel) : channel_(channel) {}

  CallOutcome call() override {
    // napi_closing maps to kClosing, apart from other failures. As the operation tests show, the
    // probe then neither releases nor aborts the channel.
    switch (channel_.send(nullptr)) {
      case napi_ok:
        return CallOutcome::kQueued;
      case napi_closing:
        return CallOutcome::kClosing;
      default:
        return CallOutcome::kRefused;
    }
  }
  void release() override { channel_.release(); }
  void abort() override { channel_.abort(); }

 private:
  addon::JsCallbackChannel channel_;
};

// Frees the heap-held shared_ptr when the startProbe function is collected, dropping the module's
// reference to the environment.
void releaseEnvironment(napi_env, void* data, void*) { delete static_cast<EnvironmentRef*>(data); }

// Frees the cancel function's own reference to the probe.
void releaseProbe(napi_env, void* data, void*) { delete static_cast<ProbeRef*>(data); }

// The channel's finalizer: its reference to the probe goes with it.
void bridgeFinalized(napi_env, void* data, void*) {
  // channelFinalized runs while this holder still keeps the probe alive. Per the tests it frees
  // the slot and stops a running probe.
  auto* probe = static_cast<ProbeRef*>(data);
  (*probe)->channelFinalized();
  delete probe;
}

// Runs on the script thread. env or function can be null while the channel is torn down, and then
// nothing is called.
void deliverProbeResult(napi_env env, napi_value function, void* context, void*) {
  auto* probe = static_cast<ProbeRef*>(context);
  if (env == nullptr || function == nullptr || probe == nullptr) return;
  napi_value word = addon::stringValue(env, rawValue((*probe)->result()));
  if (word == nullptr) return;
  addon::callJsFunction(env, function, addon::JsReceiver::kUndefined, {word});
}

// The UTF-16 length bounds the buffer. With length+1 bytes, ASCII text copies whole, while "é" (1
// unit, 2 bytes) copies nothing. acceptHost sees both the length and the copy, and the tests show
// it rejects such cut or empty copies.
std::optional<platform::Host> readHost(napi_env env, napi_value value) {
  const auto utf16Length = addon::stringUtf16Length(env, value);
  if (!utf16Length || !hostLengthInRange(*utf16Length)) return std::nullopt;
  std::vector<char> buffer(*utf16Length + 1, '\0');
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, buffer.data(), buffer.size(), &copied) != napi_ok) {
    return std::nullopt;
  }
  return acceptHost(*utf16Length, {buffer.data(), copied});
}

// A value that is not a number fails in readNumber. Otherwise only whole numbers from 1 to 65535
// pass.
std::optional<std::uint16_t> readPort(napi_env env, napi_value value) {
  const auto number = addon::readNumber(env, value);
  return number ? acceptPort(*number) : std::nullopt;
}

// data is the probe reference owned by this function. A cancel after the result adds no further
// callback, as the tests show.
napi_value cancelProbe(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) == napi_ok && data != nullptr) {
    (*static_cast<ProbeRef*>(data))->cancel();
  }
  return addon::undefinedValue(env);
}

napi_value startProbe(napi_env env, napi_callback_info info) {
  // One slot more than needed, so that a fourth argument raises argc and is rejected.
  std::size_t argc = 4;
  napi_value argv[4] = {};
  void* data = nullptr;
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, &data) != napi_ok) {
    return addon::undefinedValue(env);
  }
  std::optional<platform::Host> host;
  std::optional<std::uint16_t> port;
  if (argc != 3 || !(host = readHost(env, argv[0])) || !(port = readPort(env, argv[1])) ||
      !addon::isFunction(env, argv[2]) || data == nullptr) {
    napi_throw_type_error(env, nullptr, kArgumentsMessage);
    return addon::undefinedValue(env);
  }
  // The holder lives as long as startProbe. The probe below copies the shared_ptr it holds.
  const EnvironmentRef& environment = *static_cast<EnvironmentRef*>(data);
  // A probe that could never run is not started: no channel, no slot.
  if (!admitsNewProbe(*environment) || !environment->prepareQueue()) return addon::undefinedValue(env);

  // The probe shares ownership of the environment, so queued work can outlive the module's own
  // reference.
  const auto probe = std::make_shared<ProbeOperation>(environment);
  // One holder serves as both the invoker context and the finalize data. bridgeFinalized frees it,
  // or the failure branch below does.
  auto* channelRef = new ProbeRef(probe);
  // maxQueueSize 1 is enough: each probe reports once.
  const auto channel = addon::JsCallbackChannel::create(
      env, argv[2],
      {.resourceName = "reachprobeProbe",
       .maxQueueSize = 1,
       .invoker = deliverProbeResult,
       .context = channelRef,
       .finalizer = bridgeFinalized,
       .finalizeData = channelRef});
  // Without a channel nothing else owns the holder.
  if (!channel) {
    delete channelRef;
    return addon::undefinedValue(env);
  }
  // The channel is attached before any path below can finish the probe.
  probe->attachChannel(std::make_unique<ThreadsafeProbeChannel>(*channel));

  napi_value cancel;
  // Unreferencing keeps a pending probe from holding the event loop open.
  if (channel->unreference(env) != napi_ok ||
      addon::createFunctionWithData(env, "cancelProbe", cancelProbe, new ProbeRef(probe),
                                    releaseProbe, &cancel) != napi_ok) {
    // Finishing without notifying aborts the channel, so the callback is never called.
    probe->queueFinish(ProbeResult::unknown, false);
    return addon::undefinedValue(env);
  }
  // The start is queued on the environment's queue, and cancel is returned at once.
  probe->queueStart(std::move(*host), *port);
  return cancel;
}

// One ProbeEnvironment per module load. Its queue thread starts only with the first probe, per the
// lifetime tests.
napi_value registerModule(napi_env env, napi_value exports) {
  if (addon::installFunctionWithData(env, exports, "startProbe", startProbe,
                                     new EnvironmentRef(std::make_shared<ProbeEnvironment>()),
                                     releaseEnvironment) != napi_ok) {
    return nullptr;
  }
  return exports;
}

}  // namespace
}  // namespace korvo::reachprobe

KORVO_ADDON_INIT(korvo::reachprobe::registerModule)
