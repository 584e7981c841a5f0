// The main queue: blocks handed to the main run loop's thread (the script
// thread in an addon, the run() thread in an executable). Callable from any
// thread.
#pragma once

#include <chrono>
#include <functional>

namespace korvo::platform {

// Queues `block` on the main thread, after every block queued before it;
// drops it while the main thread has given the loop up, and while the system
// has no descriptors to make the main loop.
void post(std::function<void()> block);

// Whether the calling thread is the main thread. False everywhere until some
// thread has run, pumped or claimed the main loop.
bool isMainThread();

// Runs `block` inline on the main thread, also once it has given the loop
// up, else posts it and waits until it has run; answers whether it ran.
// While no thread serves the main loop (in an addon: until Node's own thread
// has attached it, and again once that thread has begun to exit; also while
// the system has no descriptors to make it) nothing would ever run the
// block, so a call from another thread answers false at once and the block
// never runs; one waiting when the main thread gives the loop up answers
// false then.
bool runSync(std::function<void()> block);
// The same for a caller that may stop wanting the answer: it asks
// `keepWaiting` after each `slice` of waiting (RunLoop::runSync).
bool runSync(std::function<void()> block, const std::function<bool()>& keepWaiting,
             std::chrono::steady_clock::duration slice);

}  // namespace korvo::platform
