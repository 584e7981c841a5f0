// Benchmark-only addon (never installed): the floors the media bridge is
// measured against, made the way the bridge's engine threads make their calls.
// Two thread-safe functions over the same script function: a bare one (the
// call carries nothing, the function runs with no arguments) and one that
// carries what a delivery cannot do without (an event name, a JSON text and,
// for a frame, a Buffer copied from bytes the sending thread filled in memory
// it reuses). Besides: plain memcpy into memory already touched, and a method
// that takes a JSON text and a Buffer and only finds the Buffer's bytes.
#include <node_api.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_callback.h"
#include "addon-support/js_value.h"
#include "addon-support/read_string_arg.h"
#include "platform/tavro_client_sdk/testing/tavro_sdk_testing.h"

namespace korvo::bench {
namespace {

using addon::JsCallbackChannel;

// The arguments of an argument-carrying call: name and JSON text, then a copy
// of `bytes` as a Buffer, or undefined without them.
class EventArguments final : public addon::JsCallbackPayload {
 public:
  EventArguments(const std::string& name, const std::string& json,
                 const std::vector<std::uint8_t>* bytes)
      : name_(name), json_(json), bytes_(bytes) {}

  std::vector<napi_value> arguments(napi_env env) const override {
    napi_value buffer = nullptr;
    if (bytes_ != nullptr) {
      void* data = nullptr;
      napi_create_buffer_copy(env, bytes_->size(), bytes_->data(), &data, &buffer);
    }
    return {addon::stringValue(env, name_), addon::stringValue(env, json_),
            bytes_ != nullptr ? buffer : addon::undefinedValue(env)};
  }

 private:
  std::string name_;
  std::string json_;
  // The sender's frame memory: it is filled again only after this call ran.
  const std::vector<std::uint8_t>* bytes_;
};

// The two channels and one thread that sends on them when asked, as the
// engine's event and media threads do for the bridge.
class Reference {
 public:
  Reference(JsCallbackChannel bare, JsCallbackChannel carrying)
      : bare_(bare), carrying_(carrying), thread_([this] { run(); }) {}
  ~Reference() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    bare_.release();
    carrying_.release();
  }

  // A bare call without `name`, else one carrying it and `json`.
  void send(const std::optional<std::string>& name, const std::string& json) const {
    if (!name) {
      bare_.send(nullptr);
    } else {
      carrying_.send(std::make_unique<EventArguments>(*name, json, nullptr));
    }
  }

  // Returns once the sending thread has run `task`.
  void onSender(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    task_ = std::move(task);
    wake_.notify_all();
    done_.wait(lock, [this] { return !task_; });
  }

  // On the sending thread: `size` bytes copied into the frame memory, which
  // only grows, then one call carrying them.
  void sendFrame(const std::string& name, const std::string& json, std::size_t size) {
    if (source_.size() < size) source_.resize(size, 7);
    frame_.resize(size);
    std::memcpy(frame_.data(), source_.data(), size);
    carrying_.send(std::make_unique<EventArguments>(name, json, &frame_));
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || task_; });
      if (stopping_) return;
      task_();
      task_ = nullptr;
      done_.notify_all();
    }
  }

  JsCallbackChannel bare_;
  JsCallbackChannel carrying_;
  std::vector<std::uint8_t> source_;
  std::vector<std::uint8_t> frame_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> task_;
  bool stopping_ = false;
  std::thread thread_;
};

Reference* reference = nullptr;

napi_value argument(napi_env env, napi_callback_info info, std::size_t index) {
  std::size_t argc = 4;
  napi_value argv[4] = {};
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  return index < argc ? argv[index] : nullptr;
}

std::int32_t int32At(napi_env env, napi_callback_info info, std::size_t index) {
  std::int32_t value = 0;
  if (napi_value given = argument(env, info, index)) napi_get_value_int32(env, given, &value);
  return value;
}

std::string stringAt(napi_env env, napi_callback_info info, std::size_t index) {
  return addon::readStringArg(env, argument(env, info, index)).value_or("");
}

// open(callback): both channels over `callback`, unreferenced as the bridge's are.
napi_value open(napi_env env, napi_callback_info info) {
  delete reference;
  reference = nullptr;
  napi_value callback = argument(env, info, 0);
  auto bare = JsCallbackChannel::create(env, callback, {.resourceName = "BenchBare"});
  auto carrying = JsCallbackChannel::create(env, callback, {.resourceName = "BenchCarrying"});
  if (bare && carrying) {
    bare->unreference(env);
    carrying->unreference(env);
    reference = new Reference(*bare, *carrying);
  } else {
    if (bare) bare->release();
    if (carrying) carrying->release();
  }
  return addon::undefinedValue(env);
}

// ping([name, json]): returns once the engine's event thread has queued one
// call, bare or carrying `name` and `json`. The bridge's events are fired on
// that thread the same way, so the hop there costs both sides alike; false
// without a live engine.
napi_value ping(napi_env env, napi_callback_info info) {
  bool sent = false;
  if (reference != nullptr) {
    const auto name = addon::readStringArg(env, argument(env, info, 0));
    const std::string json = stringAt(env, info, 1);
    sent = platform::testing::fireTavroEvent(
        [&](tavro::TavroEngineEventListener&) { reference->send(name, json); });
  }
  return addon::booleanValue(env, sent);
}

// storm(threads, perThread[, name, json]): `threads` fresh threads at once,
// each queuing `perThread` calls, bare or carrying `name` and `json`.
napi_value storm(napi_env env, napi_callback_info info) {
  if (reference != nullptr) {
    const int perThread = int32At(env, info, 1);
    const auto name = addon::readStringArg(env, argument(env, info, 2));
    const std::string json = stringAt(env, info, 3);
    std::vector<std::thread> running;
    for (int t = int32At(env, info, 0); t > 0; --t) {
      running.emplace_back([&] {
        for (int i = 0; i < perThread; ++i) reference->send(name, json);
      });
    }
    for (std::thread& thread : running) thread.join();
  }
  return addon::undefinedValue(env);
}

// frame(name, json, size): returns once the sending thread has filled `size`
// bytes and queued a call carrying them. The caller waits for that call before
// the next frame or close(): the call reads the memory the next one refills.
napi_value frame(napi_env env, napi_callback_info info) {
  if (reference != nullptr) {
    const std::string name = stringAt(env, info, 0);
    const std::string json = stringAt(env, info, 1);
    const auto size = static_cast<std::size_t>(int32At(env, info, 2));
    reference->onSender([&] { reference->sendFrame(name, json, size); });
  }
  return addon::undefinedValue(env);
}

napi_value close(napi_env env, napi_callback_info) {
  delete reference;
  reference = nullptr;
  return addon::undefinedValue(env);
}

// memcpyTwice(size, rounds): nanoseconds per round of two copies of `size`
// bytes (source to first, first to second), into memory already touched.
napi_value memcpyTwice(napi_env env, napi_callback_info info) {
  const auto size = static_cast<std::size_t>(int32At(env, info, 0));
  const int rounds = int32At(env, info, 1);
  std::vector<char> source(size, 7), first(size, 0), second(size, 0);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(first.data(), source.data(), size);
    std::memcpy(second.data(), first.data(), size);
    // Keeps the copies from being optimised away.
    asm volatile("" : : "r"(second.data()) : "memory");
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - started;
  napi_value result;
  napi_create_double(env, rounds > 0 ? elapsed.count() / rounds : 0, &result);
  return result;
}

// takeBuffer(json, buffer): where the Buffer's bytes are, as any method that
// uses them in place must ask; answers 0.
napi_value takeBuffer(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  std::size_t length = 0;
  napi_get_buffer_info(env, argument(env, info, 1), &data, &length);
  napi_value result;
  napi_create_int32(env, 0, &result);
  return result;
}

napi_value registerModule(napi_env env, napi_value exports) {
  static constexpr addon::ExportEntry kFunctions[] = {
      {"open", open},   {"ping", ping},   {"storm", storm},
      {"frame", frame}, {"close", close}, {"memcpyTwice", memcpyTwice},
      {"takeBuffer", takeBuffer},
  };
  return addon::installExportTable(env, exports, kFunctions) == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::bench

KORVO_ADDON_INIT(korvo::bench::registerModule)
