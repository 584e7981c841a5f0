// The handshake with the security library's initialisation: the completion
// function it calls back (from any thread, also from inside bdsdk_init), and
// the main thread's bounded wait for it. The state is process-wide and never
// destroyed, so a callback after the run gave up touches live memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace korvo::hostsense {

// INIT_CODE and INIT_DONE, each under its own lock.
void init_callback(void* context, int32_t code);

// Sets INIT_CODE to 0 and INIT_DONE to false. No lock is held afterwards.
void reset_init_state();

struct InitWait {
  std::unique_lock<std::mutex> done_lock;  // INIT_DONE's lock, held until the token is released
  bool done = false;                       // false: the wait timed out
};

// Waits until INIT_DONE or until `limit` has passed on the monotonic clock,
// which does not advance while the system sleeps.
InitWait wait_for_init(std::chrono::nanoseconds limit);

int32_t init_code();

}  // namespace korvo::hostsense
