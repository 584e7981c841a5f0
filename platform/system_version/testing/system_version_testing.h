// Test-only control of the system-version stand-in, for unit tests and the
// test control addon. Any thread.
#pragma once

#include "platform/system_version/os_version.h"

namespace korvo::platform::testing {

void setOperatingSystemVersion(OperatingSystemVersion version);
// Back to the stand-in's own 15.0.0.
void resetOperatingSystemVersion();

}  // namespace korvo::platform::testing
