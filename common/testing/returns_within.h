// Test-only: runs a call that a fault would leave blocked for ever on a thread
// of its own and waits a bounded time for it, so that the test fails with a
// message instead of hanging until ctest's timeout.
#pragma once

#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace korvo::testing {

// Whether `call` returned within `bound`. One still blocked then is left so,
// on a detached thread: what it uses must be its own (held by value or
// shared) or live as long as the process.
template <typename Call>
bool returnsWithin(std::chrono::steady_clock::duration bound, Call call) {
  std::promise<void> returned;
  auto hasReturned = returned.get_future();
  std::thread thread([call = std::move(call), returned = std::move(returned)]() mutable {
    call();
    returned.set_value();
  });
  if (hasReturned.wait_for(bound) != std::future_status::ready) {
    thread.detach();
    return false;
  }
  thread.join();
  return true;
}

}  // namespace korvo::testing
