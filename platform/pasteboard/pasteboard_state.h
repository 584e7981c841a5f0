// Inside the pasteboard stand-in: whether this process's item writes are
// refused, and what runs after each of its reads, which its testing side sets.
// Only platform/pasteboard and its testing side include it; any thread.
#pragma once

#include <functional>

namespace korvo::platform::pasteboard_state {

void setWritesRefused(bool refused);
bool writesRefused();

void setReadHook(std::function<void()> hook);
void runReadHook();

}  // namespace korvo::platform::pasteboard_state
