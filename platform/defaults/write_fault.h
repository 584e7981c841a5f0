// Inside the defaults store: the write failure a test asked for, consumed by the
// next write of a suite file. Set through defaults/testing/defaults_testing.h; any thread.
#pragma once

namespace korvo::platform {

// The errno to fail the next write with, or 0; taking it clears it.
int takeInjectedWriteFault();

}  // namespace korvo::platform
