// Test-only control of the pasteboard stand-in, for unit tests and the test
// control addon; never included by production code. Any thread.
#pragma once

namespace korvo::platform::testing {

// While set, every item write of this process is refused (clearing still works).
void setPasteboardWritesFail(bool fail);

}  // namespace korvo::platform::testing
