// Test-only addon (never installed): exposes the shared helpers to a node
// --test suite. Registered through the exported entry. Functions run on the
// script thread; senders run on threads of their own.
#include <node_api.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_callback.h"
#include "addon-support/js_read.h"
#include "addon-support/js_value.h"
#include "addon-support/read_string_arg.h"

namespace korvo::addon {
namespace {

std::atomic<int> gLivePayloads{0};

class IndexPayload : public JsCallbackPayload {
 public:
  explicit IndexPayload(std::uint32_t index) : index_(index) { ++gLivePayloads; }
  ~IndexPayload() override { --gLivePayloads; }

  std::vector<napi_value> arguments(napi_env env) const override {
    napi_value index;
    napi_create_uint32(env, index_, &index);
    return {index};
  }

 private:
  std::uint32_t index_;
};

napi_value number(napi_env env, double value) {
  napi_value result;
  napi_create_double(env, value, &result);
  return result;
}

template <std::size_t N>
void readArguments(napi_env env, napi_callback_info info, napi_value (&argv)[N]) {
  std::size_t argc = N;
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
}

std::uint32_t readUint(napi_env env, napi_value value) { return readUint32(env, value).value_or(0); }

bool readFlag(napi_env env, napi_value value) { return readBool(env, value).value_or(false); }

// readString(value[, keepNul]): the text read, or null when absent.
napi_value readString(napi_env env, napi_callback_info info) {
  napi_value argv[2] = {};
  readArguments(env, info, argv);
  const bool keep = readFlag(env, argv[1]);
  return stringOrNull(env, readStringArg(env, argv[0], keep ? EmbeddedNul::kKeep : EmbeddedNul::kCut));
}

// readMember(object, name): what each reader makes of the member, as
// {bool, number, uint32, bufferLength, utf16Length}, null for nothing, or
// null for the whole when there is no such member.
napi_value readMember(napi_env env, napi_callback_info info) {
  napi_value argv[2] = {};
  readArguments(env, info, argv);
  const auto name = readStringArg(env, argv[1]);
  napi_value member = name ? namedProperty(env, argv[0], name->c_str()) : nullptr;
  napi_value result = nullptr;
  if (member == nullptr) {
    napi_get_null(env, &result);
    return result;
  }
  const auto orNull = [env](const auto& read, auto make) {
    napi_value value = nullptr;
    if (read) {
      value = make(*read);
    } else {
      napi_get_null(env, &value);
    }
    return value;
  };
  const auto asNumber = [env](auto value) { return number(env, static_cast<double>(value)); };
  const auto buffer = readBuffer(env, member);
  napi_create_object(env, &result);
  napi_set_named_property(env, result, "bool",
                          orNull(readBool(env, member), [env](bool b) { return booleanValue(env, b); }));
  napi_set_named_property(env, result, "number", orNull(readNumber(env, member), asNumber));
  napi_set_named_property(env, result, "uint32", orNull(readUint32(env, member), asNumber));
  napi_set_named_property(env, result, "bufferLength",
                          orNull(buffer ? std::optional(buffer->size()) : std::nullopt, asNumber));
  napi_set_named_property(env, result, "utf16Length", orNull(stringUtf16Length(env, member), asNumber));
  return result;
}

napi_value livePayloads(napi_env env, napi_callback_info) { return number(env, gLivePayloads); }

// One channel's run: the sender's count of refusals, reported to `onDone` by
// the channel's finalizer. Made before the channel, as its finalizer data.
struct Run {
  napi_ref onDone = nullptr;
  std::optional<JsCallbackChannel> channel;
  std::atomic<int> refused{0};
  std::thread sender;
};

void reportRun(napi_env env, void* data, void*) {
  std::unique_ptr<Run> run(static_cast<Run*>(data));
  if (run->sender.joinable()) run->sender.join();
  if (env == nullptr) return;
  napi_value onDone, report;
  napi_get_reference_value(env, run->onDone, &onDone);
  napi_create_object(env, &report);
  napi_set_named_property(env, report, "refused", number(env, run->refused));
  napi_set_named_property(env, report, "livePayloads", number(env, gLivePayloads));
  callJsFunction(env, onDone, JsReceiver::kUndefined, {report});
  napi_delete_reference(env, run->onDone);
}

Run* startRun(napi_env env, napi_value function, napi_value onDone,
              JsCallbackChannelOptions options) {
  auto* run = new Run;
  napi_create_reference(env, onDone, 1, &run->onDone);
  options.finalizer = reportRun;
  options.finalizeData = run;
  auto channel = JsCallbackChannel::create(env, function, options);
  if (!channel) {
    napi_delete_reference(env, run->onDone);
    delete run;
    return nullptr;
  }
  run->channel = channel;
  return run;
}

void sendAll(const Run& run, std::uint32_t count, std::atomic<int>& refused) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (run.channel->send(std::make_unique<IndexPayload>(i)) != napi_ok) ++refused;
  }
}

// sendFromThread(fn, onDone, count, queueSize, globalReceiver): a thread sends
// `count` payloads carrying 0, 1, ... and releases the channel.
napi_value sendFromThread(napi_env env, napi_callback_info info) {
  napi_value argv[5] = {};
  readArguments(env, info, argv);
  JsCallbackChannelOptions options{.resourceName = "fixtureSender",
                                   .maxQueueSize = readUint(env, argv[3])};
  options.receiver = readFlag(env, argv[4]) ? JsReceiver::kGlobal : JsReceiver::kUndefined;
  Run* run = startRun(env, argv[0], argv[1], options);
  if (run == nullptr) return nullptr;
  const std::uint32_t count = readUint(env, argv[2]);
  run->sender = std::thread([run, count] {
    sendAll(*run, count, run->refused);
    run->channel->release();
  });
  return nullptr;
}

// queueThenAbort(fn, onDone, count, withoutFunction): queues on the script
// thread, where nothing can run yet, then aborts. withoutFunction makes the
// channel with no script function and releases it normally instead.
napi_value queueThenAbort(napi_env env, napi_callback_info info) {
  napi_value argv[4] = {};
  readArguments(env, info, argv);
  const bool withoutFunction = readFlag(env, argv[3]);
  Run* run = startRun(env, withoutFunction ? nullptr : argv[0], argv[1],
                      {.resourceName = "fixtureAbort"});
  if (run == nullptr) return nullptr;
  sendAll(*run, readUint(env, argv[2]), run->refused);
  if (withoutFunction) {
    run->channel->release();
  } else {
    run->channel->abort();
  }
  return nullptr;
}

// holdChannel(fn, referenced): a channel that is never called nor released.
napi_value holdChannel(napi_env env, napi_callback_info info) {
  napi_value argv[2] = {};
  readArguments(env, info, argv);
  const auto channel = JsCallbackChannel::create(env, argv[0], {.resourceName = "fixtureHeld"});
  if (channel && !readFlag(env, argv[1])) channel->unreference(env);
  return nullptr;
}

napi_value registerModule(napi_env env, napi_value exports) {
  static constexpr ExportEntry kTable[] = {
      {"readString", readString},
      {"readMember", readMember},
      {"livePayloads", livePayloads},
      {"sendFromThread", sendFromThread},
      {"queueThenAbort", queueThenAbort},
      {"holdChannel", holdChannel},
  };
  return installExportTable(env, exports, kTable) == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::addon

KORVO_ADDON_INIT(korvo::addon::registerModule)
