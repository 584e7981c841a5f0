// Inside the pasteboard stand-in: whether this process's item writes are
// refused, and what runs at the points of its reads and writes where another
// process could come between, which its testing side sets. Only
// platform/pasteboard and its testing side include it; any thread.
#pragma once

#include <functional>

namespace korvo::platform::pasteboard_state {

void setWritesRefused(bool refused);
bool writesRefused();

// After each read.
void setReadHook(std::function<void()> hook);
void runReadHook();

// In each change of the store while this process holds it, after the count is
// replaced and before the items are.
void setWriteHook(std::function<void()> hook);
void runWriteHook();

}  // namespace korvo::platform::pasteboard_state
