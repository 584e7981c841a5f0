// Inside the defaults store: a write failure to report in place of the next
// suite-file write, which its testing side sets (testing/defaults_testing.h).
// Only platform/defaults and its testing side include it; any thread.
#pragma once

namespace korvo::platform {

// The next write of a suite file then fails with `code` (an errno).
void injectWriteFault(int code);

// The errno to fail the next write with, or 0; taking it clears it.
int takeInjectedWriteFault();

}  // namespace korvo::platform
