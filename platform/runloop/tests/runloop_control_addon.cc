// Test-only addon (never installed): lets a node --test suite watch Node's
// event loop pump the main run loop. Functions run on the script thread; the
// work they start reports back through callbacks called on the main thread.
#include <node_api.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/runloop/global_queue.h"
#include "platform/runloop/main_queue.h"
#include "platform/runloop/node/node_pump.h"
#include "platform/runloop/node/script_run_sync.h"
#include "platform/runloop/run_loop.h"

namespace korvo::platform {
namespace {

using Report = std::initializer_list<std::pair<const char*, bool>>;

// A script function held until a block on the main thread calls it, once.
class HeldCallback {
 public:
  HeldCallback(napi_env env, napi_value function) : env_(env) {
    napi_create_reference(env, function, 1, &ref_);
  }

  // Main thread only: calls the function with an object of booleans, then
  // lets go of it.
  void callOnce(Report report) {
    napi_handle_scope scope;
    napi_open_handle_scope(env_, &scope);
    napi_value object, function, undefined, result;
    napi_create_object(env_, &object);
    for (const auto& [key, value] : report) {
      napi_value flag;
      napi_get_boolean(env_, value, &flag);
      napi_set_named_property(env_, object, key, flag);
    }
    napi_get_reference_value(env_, ref_, &function);
    napi_get_undefined(env_, &undefined);
    napi_call_function(env_, undefined, function, 1, &object, &result);
    napi_delete_reference(env_, ref_);
    napi_close_handle_scope(env_, scope);
    delete this;
  }

 private:
  napi_env env_;
  napi_ref ref_ = nullptr;
};

napi_value boolean(napi_env env, bool value) {
  napi_value result;
  napi_get_boolean(env, value, &result);
  return result;
}

// Reads up to two arguments; the last is the callback.
HeldCallback* holdLastArgument(napi_env env, napi_callback_info info, double* number = nullptr) {
  size_t argc = 2;
  napi_value argv[2];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  if (argc == 0) return nullptr;
  if (number != nullptr && argc == 2) napi_get_value_double(env, argv[0], number);
  return new HeldCallback(env, argv[argc - 1]);
}

// true when attached, false when not the main thread's to attach; throws
// when the loop or its pump could not be had.
napi_value attach(napi_env env, napi_callback_info) {
  const NodeAttachment attachment = attachMainRunLoopToNode(env);
  if (attachment == NodeAttachment::kUnavailable) return nullptr;
  return boolean(env, attachment == NodeAttachment::kAttached);
}

napi_value isMain(napi_env env, napi_callback_info) { return boolean(env, isMainThread()); }

napi_value postFromThread(napi_env env, napi_callback_info info) {
  HeldCallback* callback = holdLastArgument(env, info);
  dispatchGlobalAsync([callback] {
    const bool postedOnMain = isMainThread();
    post([callback, postedOnMain] {
      callback->callOnce({{"postedOnMainThread", postedOnMain}, {"ranOnMainThread", isMainThread()}});
    });
  });
  return nullptr;
}

napi_value runSyncFromThread(napi_env env, napi_callback_info info) {
  HeldCallback* callback = holdLastArgument(env, info);
  dispatchGlobalAsync([callback] {
    bool ranOnMain = false;
    const bool answered = runSync([&] { ranOnMain = isMainThread(); });
    post([callback, answered, ranOnMain] {
      callback->callOnce({{"answered", answered}, {"ranOnMainThread", ranOnMain}});
    });
  });
  return nullptr;
}

// Waits on the calling script thread (a worker's) for the main thread to run
// a block; answers whether it ran.
napi_value runSyncHere(napi_env env, napi_callback_info) {
  return boolean(env, runSyncFromScript(env, [] {}));
}

napi_value addTimer(napi_env env, napi_callback_info info) {
  double milliseconds = 0;
  HeldCallback* callback = holdLastArgument(env, info, &milliseconds);
  RunLoop::main().addTimer(
      std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(milliseconds)),
      false, RunLoopMode::kDefault,
      [callback] { callback->callOnce({{"ranOnMainThread", isMainThread()}}); });
  return nullptr;
}

// Main thread only: how many blocks of the last backlog have run.
int gBacklogServed = 0;

// postBacklog(count, milliseconds): queues `count` blocks on the main loop,
// each busy for `milliseconds` of real time.
napi_value postBacklog(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value argv[2];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  std::int32_t count = 0;
  double milliseconds = 0;
  if (argc == 2) {
    napi_get_value_int32(env, argv[0], &count);
    napi_get_value_double(env, argv[1], &milliseconds);
  }
  gBacklogServed = 0;
  const auto busyFor = std::chrono::duration<double, std::milli>(milliseconds);
  for (std::int32_t i = 0; i < count; ++i) {
    RunLoop::main().post([busyFor] {
      const auto until = std::chrono::steady_clock::now() + busyFor;
      while (std::chrono::steady_clock::now() < until) {
      }
      ++gBacklogServed;
    });
  }
  return nullptr;
}

napi_value backlogServed(napi_env env, napi_callback_info) {
  napi_value result;
  napi_create_int32(env, gBacklogServed, &result);
  return result;
}

}  // namespace
}  // namespace korvo::platform

NAPI_MODULE_INIT() {
  using namespace korvo::platform;
  const napi_property_descriptor properties[] = {
      {"attach", nullptr, attach, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"isMainThread", nullptr, isMain, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"postFromThread", nullptr, postFromThread, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"runSyncFromThread", nullptr, runSyncFromThread, nullptr, nullptr, nullptr, napi_default,
       nullptr},
      {"runSyncHere", nullptr, runSyncHere, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"addTimer", nullptr, addTimer, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"postBacklog", nullptr, postBacklog, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"backlogServed", nullptr, backlogServed, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties);
  return exports;
}
