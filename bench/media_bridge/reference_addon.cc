// Benchmark-only addon (never installed): the floors the media bridge is
// measured against. A bare thread-safe-function round trip (a native thread
// queues an empty call, the script function runs with no arguments), made
// the way the bridge's engine threads make theirs; plain memcpy into memory
// already touched; and a method that takes a JSON text and a Buffer and only
// finds the Buffer's bytes.
#include <node_api.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "addon-support/addon_init.h"
#include "addon-support/export_table.h"
#include "addon-support/js_callback.h"
#include "addon-support/js_value.h"

namespace korvo::bench {
namespace {

using addon::JsCallbackChannel;

// One channel and one thread that sends on it when asked, as the engine's
// event thread does for the bridge.
class Reference {
 public:
  explicit Reference(JsCallbackChannel channel) : channel_(channel), thread_([this] { run(); }) {}
  ~Reference() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    channel_.release();
  }

  // Returns once the thread has queued one call.
  void ping() {
    std::unique_lock lock(mutex_);
    ++requested_;
    wake_.notify_all();
    done_.wait(lock, [this] { return sent_ == requested_; });
  }

  // `threads` fresh threads at once, each queuing `perThread` calls.
  void storm(int threads, int perThread) {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([this, perThread] {
        for (int i = 0; i < perThread; ++i) channel_.send(nullptr);
      });
    }
    for (std::thread& thread : running) thread.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || sent_ < requested_; });
      if (stopping_) return;
      channel_.send(nullptr);
      ++sent_;
      done_.notify_all();
    }
  }

  JsCallbackChannel channel_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  long requested_ = 0;
  long sent_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

Reference* reference = nullptr;

napi_value argument(napi_env env, napi_callback_info info, std::size_t index) {
  std::size_t argc = 3;
  napi_value argv[3] = {};
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  return index < argc ? argv[index] : nullptr;
}

std::int32_t int32At(napi_env env, napi_callback_info info, std::size_t index) {
  std::int32_t value = 0;
  if (napi_value given = argument(env, info, index)) napi_get_value_int32(env, given, &value);
  return value;
}

// open(callback): the reference channel, unreferenced as the bridge's are.
napi_value open(napi_env env, napi_callback_info info) {
  delete reference;
  reference = nullptr;
  auto channel = JsCallbackChannel::create(env, argument(env, info, 0), {.resourceName = "BenchReference"});
  if (channel) {
    channel->unreference(env);
    reference = new Reference(*channel);
  }
  return addon::undefinedValue(env);
}

napi_value ping(napi_env env, napi_callback_info) {
  if (reference != nullptr) reference->ping();
  return addon::undefinedValue(env);
}

// storm(threads, perThread)
napi_value storm(napi_env env, napi_callback_info info) {
  if (reference != nullptr) reference->storm(int32At(env, info, 0), int32At(env, info, 1));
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
      {"open", open},   {"ping", ping},
      {"storm", storm}, {"close", close},
      {"memcpyTwice", memcpyTwice}, {"takeBuffer", takeBuffer},
  };
  return addon::installExportTable(env, exports, kFunctions) == napi_ok ? exports : nullptr;
}

}  // namespace
}  // namespace korvo::bench

KORVO_ADDON_INIT(korvo::bench::registerModule)
