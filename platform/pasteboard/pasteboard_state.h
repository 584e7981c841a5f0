// Inside the pasteboard stand-in: whether this process's item writes are
// refused, which its testing side sets. Only platform/pasteboard and its
// testing side include it; any thread.
#pragma once

namespace korvo::platform::pasteboard_state {

void setWritesRefused(bool refused);
bool writesRefused();

}  // namespace korvo::platform::pasteboard_state
