// Test-only control of the pasteboard stand-in, for unit tests and the test
// control addon; never included by production code. Any thread.
#pragma once

#include <functional>

namespace korvo::platform::testing {

// While set, every item write of this process is refused (clearing still works).
void setPasteboardWritesFail(bool fail);

// Runs `hook` after each read of the pasteboard in this process, where another
// process's change between two reads would fall; empty for none. The hook must
// not read the pasteboard itself.
void setPasteboardReadHook(std::function<void()> hook);

// Runs `hook` in each change this process makes to the pasteboard, while it
// holds the store, after the new count is in place and before the items are:
// where a writer that stalls keeps every other writer waiting. Empty for none.
// The hook must not use the pasteboard itself.
void setPasteboardWriteHook(std::function<void()> hook);

}  // namespace korvo::platform::testing
