/*
 * Holds the two script callback channels in slots and turns main-thread reports into payloads that
 * the channel turns into events on the script thread. setHandler replaces a slot's channel,
 * creating a JsCallbackChannel only for a single function argument; its finalizer hands the slot's
 * finalize data back to Slot::finalized. The emitters filter their input and send through the
 * slot, abortPresentationChannels drops both channels, and forgetPresentationChannels makes both
 * slots let go of the channels made in an env being torn down.
 */
#include "apps/desktop/native/pipdeck/presentation_channels.h"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "addon-support/js_callback.h"
#include "addon-support/js_read.h"
#include "addon-support/js_value.h"
#include "apps/desktop/native/pipdeck/channel_slot.h"
#include "apps/desktop/native/pipdeck/host_action_event.h"

namespace korvo::pipdeck {
namespace {

using Slot = ChannelSlot<addon::JsCallbackChannel>;

// Globals, so one handler of each kind exists for the whole addon at a time.
Slot gHostActionThreadsafeFunction;
Slot gPresentationActivityThreadsafeFunction;

class HostActionPayload final : public addon::JsCallbackPayload {
 public:
  // The payload owns its record, so the strings stay valid after the emitter returns, until the
  // script thread builds the event.
  explicit HostActionPayload(HostActionRecord record) : record_(std::move(record)) {}

  std::vector<napi_value> arguments(napi_env env) const override {
    napi_value event = nullptr;
    napi_create_object(env, &event);
    // hostActionEventFields decides which fields appear; each value is either text, made a JS
    // string, or a double, made a JS number.
    for (const auto& [name, value] : hostActionEventFields(record_)) {
      napi_value member = nullptr;
      if (const auto* text = std::get_if<std::string_view>(&value)) {
        member = addon::stringValue(env, *text);
      } else {
        napi_create_double(env, std::get<double>(value), &member);
      }
      // The name is a string_view, copied into a std::string to get a terminating null for the
      // N-API call.
      napi_set_named_property(env, event, std::string(name).c_str(), member);
    }
    return {event};
  }

 private:
  HostActionRecord record_;
};

class ActivityPayload final : public addon::JsCallbackPayload {
 public:
  ActivityPayload(std::string sessionID, bool active) : sessionID_(std::move(sessionID)), active_(active) {}

  std::vector<napi_value> arguments(napi_env env) const override {
    napi_value event = nullptr;
    napi_create_object(env, &event);
    napi_set_named_property(env, event, "sessionId", addon::stringValue(env, sessionID_));
    napi_set_named_property(env, event, "active", addon::booleanValue(env, active_));
    return {event};
  }

 private:
  std::string sessionID_;
  bool active_;
};

// Forwards the finalize data the slot supplied at creation to Slot::finalized.
void channelFinalized(napi_env, void* data, void*) { Slot::finalized(data); }

napi_value setHandler(napi_env env, napi_callback_info info, Slot& slot, const char* resourceName) {
  std::size_t argc = 1;
  napi_value handler = nullptr;
  napi_get_cb_info(env, info, &argc, &handler, nullptr, nullptr);
  // Anything but exactly one function argument, whether none, two or a non-function, only clears
  // the handler.
  const bool install = argc == 1 && addon::isFunction(env, handler);
  // Whatever the argument, the old handler goes.
  slot.replace(env, [&](void* finalizeData) -> std::optional<addon::JsCallbackChannel> {
    if (!install) return std::nullopt;
    return addon::JsCallbackChannel::create(env, handler,
                                            {.resourceName = resourceName,
                                             .receiver = addon::JsReceiver::kGlobal,
                                             .finalizer = channelFinalized,
                                             .finalizeData = finalizeData});
  });
  return addon::undefinedValue(env);
}

}  // namespace

napi_value SetHostActionHandler(napi_env env, napi_callback_info info) {
  return setHandler(env, info, gHostActionThreadsafeFunction, "KorvoHostedPresentationAction");
}

napi_value SetPresentationActivityHandler(napi_env env, napi_callback_info info) {
  return setHandler(env, info, gPresentationActivityThreadsafeFunction, "KorvoHostedPresentationActivity");
}

void EmitHostAction(const std::string& sessionID, const std::string& scope, const std::string& presentationID,
                    const std::string& turnID, double x, double y) {
  HostActionRecord record{sessionID, scope, presentationID, turnID, x, y};
  // Rejected actions are dropped before any payload is allocated.
  if (!isDeliverableHostAction(record)) return;
  gHostActionThreadsafeFunction.send(std::make_unique<HostActionPayload>(std::move(record)));
}

void EmitPresentationActivity(const std::string& sessionID, bool active) {
  // An empty session id is the only activity report filtered out here.
  if (sessionID.empty()) return;
  gPresentationActivityThreadsafeFunction.send(std::make_unique<ActivityPayload>(sessionID, active));
}

void abortPresentationChannels() {
  // Both channels go together, so neither kind of event survives a host stop.
  gHostActionThreadsafeFunction.abort();
  gPresentationActivityThreadsafeFunction.abort();
}

void forgetPresentationChannels(napi_env env) {
  // Both slots are asked, since either may hold a channel created in env.
  gHostActionThreadsafeFunction.forget(env);
  gPresentationActivityThreadsafeFunction.forget(env);
}

}  // namespace korvo::pipdeck
