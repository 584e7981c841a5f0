// The pressport addon: the receiver's button (start, stop, isActive,
// hasConnectedPressport), Input Monitoring, the fn shortcut and the fn usage
// setting, in that export order. Script functions run on the script thread,
// which is the main thread: the fn tap is served by the main run loop that
// Node pumps. No call throws; failures are values. Only the load can fail,
// on a main thread that cannot have the main loop.
#include <node_api.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_callback.h"
#include "addon-support/js_value.h"
#include "apps/desktop/native/pressport/fn_shortcut.h"
#include "apps/desktop/native/pressport/fn_usage.h"
#include "apps/desktop/native/pressport/input_monitoring.h"
#include "apps/desktop/native/pressport/receiver_listener.h"
#include "platform/runloop/node/node_pump.h"

namespace korvo::pressport {
namespace {

// Whether Node still holds the channel. Node finalizes it when its
// environment is torn down (a worker ends, the process exits) even while the
// listener still holds it; from then on a call would touch freed memory, so
// calls and the release ask here first, under the lock the finalizer takes.
struct ChannelLife {
  std::mutex lock;
  std::optional<addon::JsCallbackChannel> channel;
};

void channelFinalized(napi_env, void* data, void*) {
  const std::unique_ptr<std::shared_ptr<ChannelLife>> life(static_cast<std::shared_ptr<ChannelLife>*>(data));
  std::lock_guard lock((*life)->lock);
  (*life)->channel.reset();
}

class ScriptPressChannel final : public PressChannel {
 public:
  explicit ScriptPressChannel(std::shared_ptr<ChannelLife> life) : life_(std::move(life)) {}
  void call() override {
    std::lock_guard lock(life_->lock);
    if (life_->channel) life_->channel->send(nullptr);
  }
  void release() override {
    std::lock_guard lock(life_->lock);
    if (life_->channel) life_->channel->release();
    life_->channel.reset();
  }

 private:
  std::shared_ptr<ChannelLife> life_;
};

// A factory over the call's first argument: nothing without one, or when it
// is no function. The channel stays referenced, so a running listener or
// shortcut keeps Node alive.
PressChannelFactory channelFromFirstArgument(napi_env env, napi_callback_info info,
                                             std::string_view resourceName) {
  std::size_t argc = 1;
  napi_value callback = nullptr;
  if (napi_get_cb_info(env, info, &argc, &callback, nullptr, nullptr) != napi_ok || argc < 1) {
    callback = nullptr;
  }
  return [env, callback, resourceName]() -> std::unique_ptr<PressChannel> {
    if (callback == nullptr) return nullptr;
    auto life = std::make_shared<ChannelLife>();
    auto* finalizeData = new std::shared_ptr<ChannelLife>(life);
    const auto channel = addon::JsCallbackChannel::create(
        env, callback,
        {.resourceName = resourceName, .finalizer = channelFinalized, .finalizeData = finalizeData});
    if (!channel) {
      delete finalizeData;
      return nullptr;
    }
    life->channel = *channel;
    return std::make_unique<ScriptPressChannel>(std::move(life));
  };
}

napi_value booleanValue(napi_env env, bool value) {
  napi_value result = nullptr;
  napi_get_boolean(env, value, &result);
  return result;
}

napi_value start(napi_env env, napi_callback_info info) {
  return booleanValue(env, startReceiverListener(channelFromFirstArgument(env, info, "djiMicHidVolumeUpCallback")));
}

napi_value stop(napi_env env, napi_callback_info) {
  stopReceiverListener();
  return addon::undefinedValue(env);
}

napi_value isActive(napi_env env, napi_callback_info) { return booleanValue(env, isReceiverListenerActive()); }

napi_value hasConnected(napi_env env, napi_callback_info) { return booleanValue(env, hasConnectedPressport()); }

napi_value getInputMonitoringStatus(napi_env env, napi_callback_info) {
  return addon::stringValue(env, inputMonitoringStatus());
}

napi_value requestAccess(napi_env env, napi_callback_info) {
  return booleanValue(env, requestInputMonitoringAccess());
}

napi_value startFn(napi_env env, napi_callback_info info) {
  return booleanValue(env, startFnShortcut(channelFromFirstArgument(env, info, "korvoLoopFnShortcutCallback")));
}

napi_value stopFn(napi_env env, napi_callback_info) {
  stopFnShortcut();
  return addon::undefinedValue(env);
}

napi_value processFn(napi_env env, napi_callback_info) {
  processFnEvents();
  return addon::undefinedValue(env);
}

napi_value isFnActive(napi_env env, napi_callback_info) { return booleanValue(env, isFnShortcutActive()); }

napi_value getSystemFnUsageType(napi_env env, napi_callback_info) {
  napi_value result = nullptr;
  napi_create_int32(env, systemFnUsageType(), &result);
  return result;
}

napi_value registerModule(napi_env env, napi_value exports) {
  // In a worker the main loop belongs to another thread; the fn functions
  // then do nothing there, and the rest works as anywhere. On the main
  // thread without the loop the fn shortcut could never be served: the load
  // fails with the script error, and a later load tries again.
  if (platform::attachMainRunLoopToNode(env) == platform::NodeAttachment::kUnavailable) return nullptr;
  static constexpr addon::ExportEntry kTable[] = {
      {"start", start},
      {"stop", stop},
      {"isActive", isActive},
      {"hasConnectedPressport", hasConnected},
      {"getInputMonitoringStatus", getInputMonitoringStatus},
      {"requestInputMonitoringAccess", requestAccess},
      {"startFnShortcut", startFn},
      {"stopFnShortcut", stopFn},
      {"processFnEvents", processFn},
      {"isFnShortcutActive", isFnActive},
      {"getSystemFnUsageType", getSystemFnUsageType},
  };
  return addon::installExportTable(env, exports, kTable) == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::pressport

KORVO_ADDON_INIT(korvo::pressport::registerModule)
