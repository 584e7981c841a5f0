// Test-only control of the defaults store: makes the next suite write fail, so that
// callers' "synchronize failed" paths can be exercised. Tests only, any thread;
// production code never includes it.
#pragma once

#include <cerrno>

namespace korvo::platform::testing {

// The next synchronize of this process that has changes to write answers false, as
// if writing the file had failed with `code`; later ones write normally.
void failNextDefaultsWrite(int code = EIO);

}  // namespace korvo::platform::testing
