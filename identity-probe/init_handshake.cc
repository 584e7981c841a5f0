/*
 * Keeps the init code and done flag in one heap-allocated state, set by the callback and read by
 * the main thread, each under its own mutex, with a condition variable waking the bounded wait.
 */
#include "identity-probe/init_handshake.h"

#include <condition_variable>

namespace korvo::hostsense {
namespace {

struct InitState {
  std::mutex code_mutex;
  int32_t code = 0;  // INIT_CODE
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;  // INIT_DONE
};

InitState& state() {
  // Never deleted, so static destruction at exit leaves it in place for a late callback.
  static InitState* const instance = new InitState;
  return *instance;
}

}  // namespace

void init_callback(void*, int32_t code) {
  InitState& init = state();
  {
    std::lock_guard lock(init.code_mutex);
    init.code = code;
  }
  // Never both locks at once: the main thread holds INIT_DONE's while it
  // takes INIT_CODE's.
  std::lock_guard lock(init.done_mutex);
  init.done = true;
  init.done_changed.notify_all();
}

void reset_init_state() {
  InitState& init = state();
  {
    std::lock_guard lock(init.code_mutex);
    init.code = 0;
  }
  std::lock_guard lock(init.done_mutex);
  init.done = false;
}

InitWait wait_for_init(std::chrono::nanoseconds limit) {
  using Clock = std::chrono::steady_clock;
  InitState& init = state();
  InitWait wait{std::unique_lock(init.done_mutex)};
  const Clock::time_point start = Clock::now();
  while (!init.done) {
    const auto elapsed = Clock::now() - start;
    if (elapsed >= limit) return wait;
    // The remaining time is recomputed from the fixed start: a limit of 5 s with an early wake at
    // 2 s waits 3 s more.
    init.done_changed.wait_for(wait.done_lock, limit - elapsed);
  }
  wait.done = true;
  return wait;
}

int32_t init_code() {
  InitState& init = state();
  std::lock_guard lock(init.code_mutex);
  return init.code;
}

}  // namespace korvo::hostsense
