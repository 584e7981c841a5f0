#include "apps/desktop/native/pipdeck/presentation_channels.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "addon-support/js_callback.h"
#include "addon-support/js_read.h"
#include "addon-support/js_value.h"
#include "apps/desktop/native/pipdeck/host_action_event.h"

namespace korvo::pipdeck {
namespace {

struct ChannelSlot {
  explicit ChannelSlot(const char* name) : resourceName(name) {}

  const char* resourceName;
  std::optional<addon::JsCallbackChannel> channel;
  napi_env env = nullptr;  // where the channel was made
  // Which channel the slot holds, so that an old channel's end leaves a new one be.
  std::uint64_t generation = 0;
};

// The channel's finalizer data: the slot and generation it was made for.
struct ChannelTicket {
  ChannelSlot* slot;
  std::uint64_t generation;
};

std::mutex gSlotsMutex;
ChannelSlot gHostActionThreadsafeFunction{"KorvoHostedPresentationAction"};
ChannelSlot gPresentationActivityThreadsafeFunction{"KorvoHostedPresentationActivity"};

class HostActionPayload final : public addon::JsCallbackPayload {
 public:
  explicit HostActionPayload(HostActionRecord record) : record_(std::move(record)) {}

  std::vector<napi_value> arguments(napi_env env) const override {
    napi_value event = nullptr;
    napi_create_object(env, &event);
    for (const auto& [name, value] : hostActionEventFields(record_)) {
      napi_value member = nullptr;
      if (const auto* text = std::get_if<std::string_view>(&value)) {
        member = addon::stringValue(env, *text);
      } else {
        napi_create_double(env, std::get<double>(value), &member);
      }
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

void channelFinalized(napi_env, void* data, void*) {
  const std::unique_ptr<ChannelTicket> ticket(static_cast<ChannelTicket*>(data));
  std::lock_guard lock(gSlotsMutex);
  if (ticket->slot->generation == ticket->generation) ticket->slot->channel.reset();
}

std::optional<addon::JsCallbackChannel> takeChannel(ChannelSlot& slot) {
  std::lock_guard lock(gSlotsMutex);
  return std::exchange(slot.channel, std::nullopt);
}

napi_value setHandler(napi_env env, napi_callback_info info, ChannelSlot& slot) {
  std::size_t argc = 1;
  napi_value handler = nullptr;
  napi_get_cb_info(env, info, &argc, &handler, nullptr, nullptr);
  // Whatever the argument, the old handler goes first.
  if (const auto old = takeChannel(slot)) old->abort();
  if (argc != 1 || !addon::isFunction(env, handler)) return addon::undefinedValue(env);

  auto ticket = std::make_unique<ChannelTicket>(ChannelTicket{&slot, 0});
  {
    std::lock_guard lock(gSlotsMutex);
    ticket->generation = ++slot.generation;
  }
  const auto channel = addon::JsCallbackChannel::create(
      env, handler,
      {.resourceName = slot.resourceName,
       .receiver = addon::JsReceiver::kGlobal,
       .finalizer = channelFinalized,
       .finalizeData = ticket.get()});
  if (!channel) return addon::undefinedValue(env);
  ticket.release();  // the channel's finalizer frees it
  std::lock_guard lock(gSlotsMutex);
  slot.channel = channel;
  slot.env = env;
  return addon::undefinedValue(env);
}

void send(ChannelSlot& slot, std::unique_ptr<addon::JsCallbackPayload> payload) {
  std::lock_guard lock(gSlotsMutex);
  // Refused only while the channel closes; the payload is freed then.
  if (slot.channel) slot.channel->send(std::move(payload));
}

}  // namespace

napi_value SetHostActionHandler(napi_env env, napi_callback_info info) {
  return setHandler(env, info, gHostActionThreadsafeFunction);
}

napi_value SetPresentationActivityHandler(napi_env env, napi_callback_info info) {
  return setHandler(env, info, gPresentationActivityThreadsafeFunction);
}

void EmitHostAction(const std::string& sessionID, const std::string& scope, const std::string& presentationID,
                    const std::string& turnID, double x, double y) {
  HostActionRecord record{sessionID, scope, presentationID, turnID, x, y};
  if (!isDeliverableHostAction(record)) return;
  send(gHostActionThreadsafeFunction, std::make_unique<HostActionPayload>(std::move(record)));
}

void EmitPresentationActivity(const std::string& sessionID, bool active) {
  if (sessionID.empty()) return;
  send(gPresentationActivityThreadsafeFunction, std::make_unique<ActivityPayload>(sessionID, active));
}

void abortPresentationChannels() {
  for (ChannelSlot* slot : {&gHostActionThreadsafeFunction, &gPresentationActivityThreadsafeFunction}) {
    if (const auto channel = takeChannel(*slot)) channel->abort();
  }
}

void forgetPresentationChannels(napi_env env) {
  std::lock_guard lock(gSlotsMutex);
  for (ChannelSlot* slot : {&gHostActionThreadsafeFunction, &gPresentationActivityThreadsafeFunction}) {
    if (slot->env == env) slot->channel.reset();
  }
}

}  // namespace korvo::pipdeck
