#include "platform/runloop/node/script_run_sync.h"

#include <chrono>
#include <utility>

#include "platform/runloop/main_queue.h"

namespace korvo::platform {
namespace {

// How late a worker that Node stops may notice it while it waits: an exit
// waits that much longer for it.
constexpr auto kLookEvery = std::chrono::milliseconds(10);

// Node marks an environment stopping before it terminates its script, and
// from then on refuses every Node-API call that may run script, before
// running any. Such a call that runs none (comparing a value with itself)
// therefore tells without catching the termination, which a call into
// script would catch and Node then drop, leaving the script running on.
bool scriptStillRuns(napi_env env) {
  napi_handle_scope scope;
  if (napi_open_handle_scope(env, &scope) != napi_ok) return false;
  napi_value global;
  bool same = false;
  const bool runs = napi_get_global(env, &global) == napi_ok &&
                    napi_strict_equals(env, global, global, &same) == napi_ok;
  napi_close_handle_scope(env, scope);
  return runs;
}

}  // namespace

bool runSyncFromScript(napi_env env, std::function<void()> block) {
  // Answered at once once stopping: a script calling in a loop reaches the
  // termination sooner than if each call waited a look's time.
  if (!isMainThread() && !scriptStillRuns(env)) return false;
  return runSync(std::move(block), [env] { return scriptStillRuns(env); }, kLookEvery);
}

}  // namespace korvo::platform
